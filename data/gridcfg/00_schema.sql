-- The layout file (TP_gridcfg): the shipped default of every grid and label layout.
-- A layout is all rows of one gridname, one row per column. The d_ columns hold the
-- shipped values; the m_ columns the current ones, reset from the d_ columns at every
-- start (operators' own changes live in aa_stafflvcfg of the business file).
-- Each window's layouts are added by files of their own in this folder.

create table xt_gridcfg (
    gridcfgid integer primary key,
    gridname text collate nocase not null,
    s_truecolname text collate nocase,
    s_bycolname text collate nocase default '',
    d_colcaption text,
    m_colcaption text,
    d_colwidth integer default 100,
    m_colwidth integer default 100,
    d_colno integer default 0,
    m_colno integer default 0,
    d_showflag integer default 1,
    m_showflag integer default 1,
    d_colproperties integer default 0,
    d_readonly integer default 0,
    d_decimalplaces integer default 2,
    d_coldisplayformat text default '',
    d_footer integer default 0,
    d_totalfooterkind integer default 4,
    d_totalfooterposition integer default 0,
    d_groupfooter integer default 0,
    d_groupfooterkind integer default 4,
    d_groupfooterposition integer default 1,
    d_popupcontrolflag integer default 0
);
create index idx_xt_gridcfg_gridname on xt_gridcfg (gridname, m_colno);
