-- Schema version 2: the bill date indexes also hold the bill state, so that a date filter of
-- the lists and of the welcome figures is counted and paged from the index alone; the row
-- counters of the large tables, kept by triggers; the register's state filter reads the charge
-- state and kind from one index.
insert into detaildb (recid, content, flag, versionno) values
 (201, 'drop index if exists idx_ss_sale_billdate', 1, 2),
 (202, 'create index idx_ss_sale_billdate on ss_sale (billdate, billstate)', 1, 2),
 (203, 'drop index if exists idx_ot_out_billdate', 1, 2),
 (204, 'create index idx_ot_out_billdate on ot_out (billdate, billstate)', 1, 2),
 (205, 'drop index if exists idx_ac_charge_billdate', 1, 2),
 (206, 'create index idx_ac_charge_billdate on ac_charge (billdate, billstate)', 1, 2),
 (207, 'create table xt_rowcount (rowcountid integer primary key, tablename text not null unique, rowcnt integer not null default 0)', 1, 2),
 (208, 'create trigger trg_ss_sale_count_ins after insert on ss_sale begin update xt_rowcount set rowcnt=rowcnt+1 where tablename=''ss_sale''; end', 1, 2),
 (209, 'create trigger trg_ss_sale_count_del after delete on ss_sale begin update xt_rowcount set rowcnt=rowcnt-1 where tablename=''ss_sale''; end', 1, 2),
 (210, 'create trigger trg_ot_out_count_ins after insert on ot_out begin update xt_rowcount set rowcnt=rowcnt+1 where tablename=''ot_out''; end', 1, 2),
 (211, 'create trigger trg_ot_out_count_del after delete on ot_out begin update xt_rowcount set rowcnt=rowcnt-1 where tablename=''ot_out''; end', 1, 2),
 (212, 'create trigger trg_ac_charge_count_ins after insert on ac_charge begin update xt_rowcount set rowcnt=rowcnt+1 where tablename=''ac_charge''; end', 1, 2),
 (213, 'create trigger trg_ac_charge_count_del after delete on ac_charge begin update xt_rowcount set rowcnt=rowcnt-1 where tablename=''ac_charge''; end', 1, 2),
 (214, 'create trigger trg_xt_log_count_ins after insert on xt_log begin update xt_rowcount set rowcnt=rowcnt+1 where tablename=''xt_log''; end', 1, 2),
 (215, 'create trigger trg_xt_log_count_del after delete on xt_log begin update xt_rowcount set rowcnt=rowcnt-1 where tablename=''xt_log''; end', 1, 2),
 (216, 'insert into xt_rowcount (tablename, rowcnt) select ''ss_sale'', count(*) from ss_sale', 0, 2),
 (217, 'insert into xt_rowcount (tablename, rowcnt) select ''ot_out'', count(*) from ot_out', 0, 2),
 (218, 'insert into xt_rowcount (tablename, rowcnt) select ''ac_charge'', count(*) from ac_charge', 0, 2),
 (219, 'insert into xt_rowcount (tablename, rowcnt) select ''xt_log'', count(*) from xt_log', 0, 2),
 (220, 'drop index if exists idx_ac_charge_billstate', 1, 2),
 (221, 'create index idx_ac_charge_billstate on ac_charge (billstate, billtype)', 1, 2);
