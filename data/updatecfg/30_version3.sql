-- Schema version 3: the counters of the bills awaiting a receipt or payment (audited, with an
-- open balance), kept by triggers like the row counters, so that the due-bill lists read
-- their unfiltered count from one row. Filled with a count of the rows the file holds.
insert into detaildb (recid, content, flag, versionno) values
 (300, 'drop trigger if exists trg_ss_sale_due_ins', 1, 3),
 (301, 'create trigger trg_ss_sale_due_ins after insert on ss_sale when new.billstate=1 and new.balance<>0 begin update xt_rowcount set rowcnt=rowcnt+1 where tablename=''ss_sale.due''; end', 1, 3),
 (302, 'drop trigger if exists trg_ss_sale_due_del', 1, 3),
 (303, 'create trigger trg_ss_sale_due_del after delete on ss_sale when old.billstate=1 and old.balance<>0 begin update xt_rowcount set rowcnt=rowcnt-1 where tablename=''ss_sale.due''; end', 1, 3),
 (304, 'drop trigger if exists trg_ss_sale_due_upd', 1, 3),
 (305, 'create trigger trg_ss_sale_due_upd after update of balance, billstate on ss_sale when coalesce(old.billstate=1 and old.balance<>0, 0)<>coalesce(new.billstate=1 and new.balance<>0, 0) begin update xt_rowcount set rowcnt=rowcnt+coalesce(new.billstate=1 and new.balance<>0, 0)-coalesce(old.billstate=1 and old.balance<>0, 0) where tablename=''ss_sale.due''; end', 1, 3),
 (306, 'drop trigger if exists trg_ot_out_due_ins', 1, 3),
 (307, 'create trigger trg_ot_out_due_ins after insert on ot_out when new.billstate=1 and new.balance<>0 begin update xt_rowcount set rowcnt=rowcnt+1 where tablename=''ot_out.due''; end', 1, 3),
 (308, 'drop trigger if exists trg_ot_out_due_del', 1, 3),
 (309, 'create trigger trg_ot_out_due_del after delete on ot_out when old.billstate=1 and old.balance<>0 begin update xt_rowcount set rowcnt=rowcnt-1 where tablename=''ot_out.due''; end', 1, 3),
 (310, 'drop trigger if exists trg_ot_out_due_upd', 1, 3),
 (311, 'create trigger trg_ot_out_due_upd after update of balance, billstate on ot_out when coalesce(old.billstate=1 and old.balance<>0, 0)<>coalesce(new.billstate=1 and new.balance<>0, 0) begin update xt_rowcount set rowcnt=rowcnt+coalesce(new.billstate=1 and new.balance<>0, 0)-coalesce(old.billstate=1 and old.balance<>0, 0) where tablename=''ot_out.due''; end', 1, 3),
 (312, 'delete from xt_rowcount where tablename in (''ss_sale.due'', ''ot_out.due'')', 0, 3),
 (313, 'insert into xt_rowcount (tablename, rowcnt) select ''ss_sale.due'', count(*) from ss_sale where billstate=1 and balance<>0', 0, 3),
 (314, 'insert into xt_rowcount (tablename, rowcnt) select ''ot_out.due'', count(*) from ot_out where billstate=1 and balance<>0', 0, 3);
