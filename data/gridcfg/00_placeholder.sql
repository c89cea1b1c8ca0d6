create table if not exists xt_gridcfg (gridcfgid integer primary key);
