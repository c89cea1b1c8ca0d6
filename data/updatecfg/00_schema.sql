-- The upgrade file (TP_updatecfg): the statements that lead the business file from one
-- schema version to the next. At start the program runs, for every version above the
-- business file's 'dbver' up to the version it needs, first all statements with flag 1 and
-- then all with flag 0, each pass in recid order. Schema version 1 needs none.

create table detaildb (
    recid integer primary key,
    content memo text,
    flag yesno integer not null default 0,
    versionno integer not null default 0
);
create index idx_detaildb_versionno on detaildb (versionno, flag);
