-- Schema version 4: the bills and orders awaiting a receipt or payment (audited, with an open
-- balance) by date, in small indexes of their own, so that the due-bill lists filtered by a
-- date range are counted and paged from the index alone.
insert into detaildb (recid, content, flag, versionno) values
 (400, 'drop index if exists idx_ss_sale_due', 1, 4),
 (401, 'create index idx_ss_sale_due on ss_sale (billstate, billdate, balance) where balance<>0 and billstate=1', 1, 4),
 (402, 'drop index if exists idx_ot_out_due', 1, 4),
 (403, 'create index idx_ot_out_due on ot_out (billstate, billdate, balance) where balance<>0 and billstate=1', 1, 4);
