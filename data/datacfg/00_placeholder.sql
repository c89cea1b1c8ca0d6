create table if not exists xt_accountset (accountsetid integer primary key, typeflag integer, cfgkey text collate nocase, cfgvalues text, name text, remark text);
