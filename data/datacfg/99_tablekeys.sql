-- Key counters: one row per keyed table, maxkey the highest key the file holds, so that
-- the next key handed out lies above every shipped row. Runs after every other script
-- of this folder (name order), so rows that other scripts add are counted too.

insert into xt_tablekey (tablename, maxkey) select 'xt_billconfig', coalesce(max(billconfigid), 0) from xt_billconfig;
insert into xt_tablekey (tablename, maxkey) select 'xt_accountset', coalesce(max(accountsetid), 0) from xt_accountset;
insert into xt_tablekey (tablename, maxkey) select 'xt_authoritydetail', coalesce(max(authoritydetailid), 0) from xt_authoritydetail;
insert into xt_tablekey (tablename, maxkey) select 'xt_userinfo', coalesce(max(userinfoid), 0) from xt_userinfo;
insert into xt_tablekey (tablename, maxkey) select 'xt_userloginpwd', coalesce(max(userloginpwdid), 0) from xt_userloginpwd;
insert into xt_tablekey (tablename, maxkey) select 'xt_log', coalesce(max(logid), 0) from xt_log;
insert into xt_tablekey (tablename, maxkey) select 'pr_printcfg', coalesce(max(printcfgid), 0) from pr_printcfg;
insert into xt_tablekey (tablename, maxkey) select 're_month', coalesce(max(monthid), 0) from re_month;
insert into xt_tablekey (tablename, maxkey) select 'aa_company', coalesce(max(companyid), 0) from aa_company;
insert into xt_tablekey (tablename, maxkey) select 'aa_customertype', coalesce(max(customertypeid), 0) from aa_customertype;
insert into xt_tablekey (tablename, maxkey) select 'aa_goodstype', coalesce(max(goodstypeid), 0) from aa_goodstype;
insert into xt_tablekey (tablename, maxkey) select 'aa_providertype', coalesce(max(providertypeid), 0) from aa_providertype;
insert into xt_tablekey (tablename, maxkey) select 'aa_goods', coalesce(max(goodsid), 0) from aa_goods;
insert into xt_tablekey (tablename, maxkey) select 'aa_goodscprice', coalesce(max(goodscpriceid), 0) from aa_goodscprice;
insert into xt_tablekey (tablename, maxkey) select 'aa_goodspprice', coalesce(max(goodsppriceid), 0) from aa_goodspprice;
insert into xt_tablekey (tablename, maxkey) select 'aa_unit', coalesce(max(unitid), 0) from aa_unit;
insert into xt_tablekey (tablename, maxkey) select 'aa_staff', coalesce(max(staffid), 0) from aa_staff;
insert into xt_tablekey (tablename, maxkey) select 'aa_department', coalesce(max(departmentid), 0) from aa_department;
insert into xt_tablekey (tablename, maxkey) select 'aa_texture', coalesce(max(textureid), 0) from aa_texture;
insert into xt_tablekey (tablename, maxkey) select 'aa_craftwork', coalesce(max(craftworkid), 0) from aa_craftwork;
insert into xt_tablekey (tablename, maxkey) select 'aa_bind', coalesce(max(bindid), 0) from aa_bind;
insert into xt_tablekey (tablename, maxkey) select 'aa_parea', coalesce(max(pareaid), 0) from aa_parea;
insert into xt_tablekey (tablename, maxkey) select 'aa_brand', coalesce(max(brandid), 0) from aa_brand;
insert into xt_tablekey (tablename, maxkey) select 'aa_color', coalesce(max(colorid), 0) from aa_color;
insert into xt_tablekey (tablename, maxkey) select 'aa_carea', coalesce(max(careaid), 0) from aa_carea;
insert into xt_tablekey (tablename, maxkey) select 'aa_deliverytype', coalesce(max(deliverytypeid), 0) from aa_deliverytype;
insert into xt_tablekey (tablename, maxkey) select 'aa_remark', coalesce(max(remarkid), 0) from aa_remark;
insert into xt_tablekey (tablename, maxkey) select 'aa_make', coalesce(max(makeid), 0) from aa_make;
insert into xt_tablekey (tablename, maxkey) select 'aa_chargetype', coalesce(max(chargetypeid), 0) from aa_chargetype;
insert into xt_tablekey (tablename, maxkey) select 'aa_invoice', coalesce(max(invoiceid), 0) from aa_invoice;
insert into xt_tablekey (tablename, maxkey) select 'aa_chargeitem', coalesce(max(chargeitemid), 0) from aa_chargeitem;
insert into xt_tablekey (tablename, maxkey) select 'ss_sale', coalesce(max(saleid), 0) from ss_sale;
insert into xt_tablekey (tablename, maxkey) select 'ss_saledetail', coalesce(max(saledetailid), 0) from ss_saledetail;
insert into xt_tablekey (tablename, maxkey) select 'ot_out', coalesce(max(outid), 0) from ot_out;
insert into xt_tablekey (tablename, maxkey) select 'ot_outdetail', coalesce(max(outdetailid), 0) from ot_outdetail;
insert into xt_tablekey (tablename, maxkey) select 'ac_charge', coalesce(max(chargeid), 0) from ac_charge;

-- The row counters start from the rows the file holds.
insert into xt_rowcount (tablename, rowcnt) select 'ss_sale', count(*) from ss_sale;
insert into xt_rowcount (tablename, rowcnt) select 'ot_out', count(*) from ot_out;
insert into xt_rowcount (tablename, rowcnt) select 'ac_charge', count(*) from ac_charge;
insert into xt_rowcount (tablename, rowcnt) select 'xt_log', count(*) from xt_log;
insert into xt_rowcount (tablename, rowcnt) select 'ss_sale.due', count(*) from ss_sale where billstate=1 and balance<>0;
insert into xt_rowcount (tablename, rowcnt) select 'ot_out.due', count(*) from ot_out where billstate=1 and balance<>0;
