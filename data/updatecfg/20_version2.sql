-- Schema version 2: the bill date indexes also hold the bill state, so that a date filter of
-- the lists and of the welcome figures is counted and paged from the index alone.
insert into detaildb (recid, content, flag, versionno) values
 (201, 'drop index if exists idx_ss_sale_billdate', 1, 2),
 (202, 'create index idx_ss_sale_billdate on ss_sale (billdate, billstate)', 1, 2),
 (203, 'drop index if exists idx_ot_out_billdate', 1, 2),
 (204, 'create index idx_ot_out_billdate on ot_out (billdate, billstate)', 1, 2),
 (205, 'drop index if exists idx_ac_charge_billdate', 1, 2),
 (206, 'create index idx_ac_charge_billdate on ac_charge (billdate, billstate)', 1, 2);
