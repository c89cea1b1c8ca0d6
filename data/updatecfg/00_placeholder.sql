create table if not exists detaildb (detaildbid integer primary key, recid integer, content text, flag yesno integer, versionno integer);
