-- The print styles a new business file ships with: one default style per print kind, each
-- naming its template in Print/ (a copy of the kind's sample in Print_bak/). The title
-- (MydefineName) follows the company name on every printed form.

insert into pr_printcfg (printcfgid, stylename, DefaultName, MydefineName, remark, PrintFile, curno, flag, defaultstyle)
values (1, '标准业务单', '业务单', '业务单', 'A5横向，含金额大写和签收栏', 'ss_sale1.fr3', 1, 0, 1);
insert into pr_printcfg (printcfgid, stylename, DefaultName, MydefineName, remark, PrintFile, curno, flag, defaultstyle)
values (2, '标准外协单', '外协单', '外协单', 'A5横向，含金额大写和签收栏', 'ot_out1.fr3', 1, 1, 1);
insert into pr_printcfg (printcfgid, stylename, DefaultName, MydefineName, remark, PrintFile, curno, flag, defaultstyle)
values (3, '标准收款单', '收款单', '收款单', 'A5横向，含金额大写和金额格', 'ac_chargein1.fr3', 1, 2, 1);
insert into pr_printcfg (printcfgid, stylename, DefaultName, MydefineName, remark, PrintFile, curno, flag, defaultstyle)
values (4, '标准付款单', '付款单', '付款单', 'A5横向，含金额大写和金额格', 'ac_chargeout1.fr3', 1, 3, 1);
insert into pr_printcfg (printcfgid, stylename, DefaultName, MydefineName, remark, PrintFile, curno, flag, defaultstyle)
values (5, '标准收入单', '收入单', '收入单', 'A5横向，含金额大写和金额格', 'ac_cashin1.fr3', 1, 4, 1);
insert into pr_printcfg (printcfgid, stylename, DefaultName, MydefineName, remark, PrintFile, curno, flag, defaultstyle)
values (6, '标准开支单', '开支单', '开支单', 'A5横向，含金额大写和金额格', 'ac_cashout1.fr3', 1, 5, 1);
insert into pr_printcfg (printcfgid, stylename, DefaultName, MydefineName, remark, PrintFile, curno, flag, defaultstyle)
values (7, '标准业务对账单', '业务对账单', '业务对账单', 'A4纵向，按客户分组小计', 'ss_account1.fr3', 1, 6, 1);
insert into pr_printcfg (printcfgid, stylename, DefaultName, MydefineName, remark, PrintFile, curno, flag, defaultstyle)
values (8, '标准外协对账单', '外协对账单', '外协对账单', 'A4纵向，按外协单位分组小计', 'ot_account1.fr3', 1, 7, 1);

-- The key counter of the styles stays above the shipped rows (99_tablekeys.sql makes the row
-- when it is missing; here it is only raised when it exists already).
update xt_tablekey set maxkey = (select max(printcfgid) from pr_printcfg)
 where tablename = 'pr_printcfg' and maxkey < (select max(printcfgid) from pr_printcfg);
