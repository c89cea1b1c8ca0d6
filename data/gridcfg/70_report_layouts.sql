-- The layouts of the statistics reports: statement detail, staff statistics, totals per partner,
-- income and expense detail, and the ten layouts of the monthly totals (one per statistic type).
-- Amount columns carry sums in the group footers and in the total footer.

insert into xt_gridcfg (gridname, s_truecolname, s_bycolname, d_colcaption, m_colcaption, d_colwidth, m_colwidth,
                        d_colno, m_colno, d_showflag, m_showflag, d_colproperties, d_readonly, d_decimalplaces,
                        d_coldisplayformat, d_footer, d_totalfooterkind, d_totalfooterposition, d_groupfooter,
                        d_groupfooterkind, d_groupfooterposition, d_popupcontrolflag) values
 ('业务对账明细统计', 'by_companyname', '', '客户名称', '客户名称', 130, 130, 1, 1, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('业务对账明细统计', 'billdate', '', '开单日期', '开单日期', 90, 90, 2, 2, 1, 1, 6, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('业务对账明细统计', 'billcode', '', '单据编号', '单据编号', 110, 110, 3, 3, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('业务对账明细统计', 'tablecode', '', '产品编号', '产品编号', 90, 90, 4, 4, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('业务对账明细统计', 'name', '', '产品名称', '产品名称', 110, 110, 5, 5, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('业务对账明细统计', 'texture_name', '', '材料类型', '材料类型', 90, 90, 6, 6, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('业务对账明细统计', 'qty', '', '数量', '数量', 70, 70, 7, 7, 1, 1, 4, 1, 2, '#,##0.##', 1, 5, 0, 1, 5, 0, 0),
 ('业务对账明细统计', 'price', '', '单价', '单价', 80, 80, 8, 8, 1, 1, 4, 1, 2, '#,##0.00', 0, 4, 0, 0, 4, 0, 0),
 ('业务对账明细统计', 'disc', '', '折扣', '折扣', 60, 60, 9, 9, 1, 1, 4, 1, 2, '0.##', 0, 4, 0, 0, 4, 0, 0),
 ('业务对账明细统计', 'newprice', '', '折后单价', '折后单价', 80, 80, 10, 10, 1, 1, 4, 1, 2, '#,##0.00', 0, 4, 0, 0, 4, 0, 0),
 ('业务对账明细统计', 'amt', '', '金额', '金额', 100, 100, 11, 11, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0),
 ('业务对账明细统计', 'goodsmodal', '', '规格型号', '规格型号', 90, 90, 12, 12, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('业务对账明细统计', 'by_goodsunit', '', '单位', '单位', 60, 60, 13, 13, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('业务对账明细统计', 'd_width', '', '宽', '宽', 60, 60, 14, 14, 1, 1, 4, 1, 2, '#,##0.00', 0, 4, 0, 0, 4, 0, 0),
 ('业务对账明细统计', 'd_height', '', '高', '高', 60, 60, 15, 15, 1, 1, 4, 1, 2, '#,##0.00', 0, 4, 0, 0, 4, 0, 0),
 ('业务对账明细统计', 'workcontent', '', '制作内容', '制作内容', 150, 150, 16, 16, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('业务对账明细统计', 'd_remark', '', '说明', '说明', 120, 120, 17, 17, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('业务对账明细统计', 'ywy_name', '', '业务员', '业务员', 80, 80, 18, 18, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('业务对账明细统计', 'op_name', '', '开单人', '开单人', 80, 80, 19, 19, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0);

insert into xt_gridcfg (gridname, s_truecolname, s_bycolname, d_colcaption, m_colcaption, d_colwidth, m_colwidth,
                        d_colno, m_colno, d_showflag, m_showflag, d_colproperties, d_readonly, d_decimalplaces,
                        d_coldisplayformat, d_footer, d_totalfooterkind, d_totalfooterposition, d_groupfooter,
                        d_groupfooterkind, d_groupfooterposition, d_popupcontrolflag) values
 ('外协对账明细统计', 'by_companyname', '', '外协名称', '外协名称', 130, 130, 1, 1, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('外协对账明细统计', 'billdate', '', '开单日期', '开单日期', 90, 90, 2, 2, 1, 1, 6, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('外协对账明细统计', 'billcode', '', '单据编号', '单据编号', 110, 110, 3, 3, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('外协对账明细统计', 'tablecode', '', '产品编号', '产品编号', 90, 90, 4, 4, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('外协对账明细统计', 'name', '', '产品名称', '产品名称', 110, 110, 5, 5, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('外协对账明细统计', 'texture_name', '', '材料类型', '材料类型', 90, 90, 6, 6, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('外协对账明细统计', 'qty', '', '数量', '数量', 70, 70, 7, 7, 1, 1, 4, 1, 2, '#,##0.##', 1, 5, 0, 1, 5, 0, 0),
 ('外协对账明细统计', 'price', '', '单价', '单价', 80, 80, 8, 8, 1, 1, 4, 1, 2, '#,##0.00', 0, 4, 0, 0, 4, 0, 0),
 ('外协对账明细统计', 'disc', '', '折扣', '折扣', 60, 60, 9, 9, 1, 1, 4, 1, 2, '0.##', 0, 4, 0, 0, 4, 0, 0),
 ('外协对账明细统计', 'newprice', '', '折后单价', '折后单价', 80, 80, 10, 10, 1, 1, 4, 1, 2, '#,##0.00', 0, 4, 0, 0, 4, 0, 0),
 ('外协对账明细统计', 'amt', '', '金额', '金额', 100, 100, 11, 11, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0),
 ('外协对账明细统计', 'goodsmodal', '', '规格型号', '规格型号', 90, 90, 12, 12, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('外协对账明细统计', 'by_goodsunit', '', '单位', '单位', 60, 60, 13, 13, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('外协对账明细统计', 'd_width', '', '宽', '宽', 60, 60, 14, 14, 1, 1, 4, 1, 2, '#,##0.00', 0, 4, 0, 0, 4, 0, 0),
 ('外协对账明细统计', 'd_height', '', '高', '高', 60, 60, 15, 15, 1, 1, 4, 1, 2, '#,##0.00', 0, 4, 0, 0, 4, 0, 0),
 ('外协对账明细统计', 'workcontent', '', '制作内容', '制作内容', 150, 150, 16, 16, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('外协对账明细统计', 'd_remark', '', '说明', '说明', 120, 120, 17, 17, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('外协对账明细统计', 'op_name', '', '开单人', '开单人', 80, 80, 18, 18, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0);

insert into xt_gridcfg (gridname, s_truecolname, s_bycolname, d_colcaption, m_colcaption, d_colwidth, m_colwidth,
                        d_colno, m_colno, d_showflag, m_showflag, d_colproperties, d_readonly, d_decimalplaces,
                        d_coldisplayformat, d_footer, d_totalfooterkind, d_totalfooterposition, d_groupfooter,
                        d_groupfooterkind, d_groupfooterposition, d_popupcontrolflag) values
 ('员工业务统计', 'billcode', '', '单据编号', '单据编号', 110, 110, 1, 1, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('员工业务统计', 'billdate', '', '开单日期', '开单日期', 90, 90, 2, 2, 1, 1, 6, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('员工业务统计', 'by_companyname', '', '客户名称', '客户名称', 130, 130, 3, 3, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('员工业务统计', 'op_name', '', '开单人', '开单人', 80, 80, 4, 4, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('员工业务统计', 'ywy_name', '', '业务员', '业务员', 80, 80, 5, 5, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('员工业务统计', 'sjy_name', '', '设计员', '设计员', 80, 80, 6, 6, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('员工业务统计', 'totalamt', '', '业务金额', '业务金额', 100, 100, 7, 7, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0),
 ('员工业务统计', 'discamt', '', '优惠金额', '优惠金额', 90, 90, 8, 8, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0),
 ('员工业务统计', 'factamt', '', '实际金额', '实际金额', 100, 100, 9, 9, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0),
 ('员工业务统计', 'payamt', '', '预收金额', '预收金额', 90, 90, 10, 10, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0),
 ('员工业务统计', 'balance', '', '业务余款', '业务余款', 100, 100, 11, 11, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0),
 ('员工业务统计', 'billstate', '', '单据状态', '单据状态', 80, 80, 12, 12, 1, 1, 3, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('员工业务统计', 'm_remark', '', '备注', '备注', 150, 150, 13, 13, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0);

insert into xt_gridcfg (gridname, s_truecolname, s_bycolname, d_colcaption, m_colcaption, d_colwidth, m_colwidth,
                        d_colno, m_colno, d_showflag, m_showflag, d_colproperties, d_readonly, d_decimalplaces,
                        d_coldisplayformat, d_footer, d_totalfooterkind, d_totalfooterposition, d_groupfooter,
                        d_groupfooterkind, d_groupfooterposition, d_popupcontrolflag) values
 ('员工外协统计', 'billcode', '', '单据编号', '单据编号', 110, 110, 1, 1, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('员工外协统计', 'billdate', '', '开单日期', '开单日期', 90, 90, 2, 2, 1, 1, 6, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('员工外协统计', 'by_companyname', '', '外协名称', '外协名称', 130, 130, 3, 3, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('员工外协统计', 'op_name', '', '开单人', '开单人', 80, 80, 4, 4, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('员工外协统计', 'ywy_name', '', '业务员', '业务员', 80, 80, 5, 5, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('员工外协统计', 'totalamt', '', '外协金额', '外协金额', 100, 100, 6, 6, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0),
 ('员工外协统计', 'discamt', '', '优惠金额', '优惠金额', 90, 90, 7, 7, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0),
 ('员工外协统计', 'factamt', '', '实际金额', '实际金额', 100, 100, 8, 8, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0),
 ('员工外协统计', 'payamt', '', '预付金额', '预付金额', 90, 90, 9, 9, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0),
 ('员工外协统计', 'balance', '', '外协余款', '外协余款', 100, 100, 10, 10, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0),
 ('员工外协统计', 'billstate', '', '单据状态', '单据状态', 80, 80, 11, 11, 1, 1, 3, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('员工外协统计', 'm_remark', '', '备注', '备注', 150, 150, 12, 12, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0);

insert into xt_gridcfg (gridname, s_truecolname, s_bycolname, d_colcaption, m_colcaption, d_colwidth, m_colwidth,
                        d_colno, m_colno, d_showflag, m_showflag, d_colproperties, d_readonly, d_decimalplaces,
                        d_coldisplayformat, d_footer, d_totalfooterkind, d_totalfooterposition, d_groupfooter,
                        d_groupfooterkind, d_groupfooterposition, d_popupcontrolflag) values
 ('业务汇总统计', 'by_companyname', '', '客户名称', '客户名称', 180, 180, 1, 1, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('业务汇总统计', 'by_cnt', '', '单据数', '单据数', 70, 70, 2, 2, 1, 1, 4, 1, 0, '0', 1, 5, 0, 1, 5, 0, 0),
 ('业务汇总统计', 'by_totalamt', '', '业务金额', '业务金额', 110, 110, 3, 3, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0),
 ('业务汇总统计', 'by_discamt', '', '优惠金额', '优惠金额', 100, 100, 4, 4, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0),
 ('业务汇总统计', 'by_factamt', '', '实际金额', '实际金额', 110, 110, 5, 5, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0),
 ('业务汇总统计', 'by_payamt', '', '预收金额', '预收金额', 100, 100, 6, 6, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0),
 ('业务汇总统计', 'by_balance', '', '业务余款', '业务余款', 110, 110, 7, 7, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0),
 ('业务汇总统计', 'by_billdate', '', '最近开单日期', '最近开单日期', 100, 100, 8, 8, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0);

insert into xt_gridcfg (gridname, s_truecolname, s_bycolname, d_colcaption, m_colcaption, d_colwidth, m_colwidth,
                        d_colno, m_colno, d_showflag, m_showflag, d_colproperties, d_readonly, d_decimalplaces,
                        d_coldisplayformat, d_footer, d_totalfooterkind, d_totalfooterposition, d_groupfooter,
                        d_groupfooterkind, d_groupfooterposition, d_popupcontrolflag) values
 ('外协汇总统计', 'by_companyname', '', '外协名称', '外协名称', 180, 180, 1, 1, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('外协汇总统计', 'by_cnt', '', '单据数', '单据数', 70, 70, 2, 2, 1, 1, 4, 1, 0, '0', 1, 5, 0, 1, 5, 0, 0),
 ('外协汇总统计', 'by_totalamt', '', '外协金额', '外协金额', 110, 110, 3, 3, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0),
 ('外协汇总统计', 'by_discamt', '', '优惠金额', '优惠金额', 100, 100, 4, 4, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0),
 ('外协汇总统计', 'by_factamt', '', '实际金额', '实际金额', 110, 110, 5, 5, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0),
 ('外协汇总统计', 'by_payamt', '', '预付金额', '预付金额', 100, 100, 6, 6, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0),
 ('外协汇总统计', 'by_balance', '', '外协余款', '外协余款', 110, 110, 7, 7, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0),
 ('外协汇总统计', 'by_billdate', '', '最近开单日期', '最近开单日期', 100, 100, 8, 8, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0);

insert into xt_gridcfg (gridname, s_truecolname, s_bycolname, d_colcaption, m_colcaption, d_colwidth, m_colwidth,
                        d_colno, m_colno, d_showflag, m_showflag, d_colproperties, d_readonly, d_decimalplaces,
                        d_coldisplayformat, d_footer, d_totalfooterkind, d_totalfooterposition, d_groupfooter,
                        d_groupfooterkind, d_groupfooterposition, d_popupcontrolflag) values
 ('财务收支明细统计', 'billcode', '', '单据编号', '单据编号', 130, 130, 1, 1, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('财务收支明细统计', 'billtype', '', '收付类型', '收付类型', 80, 80, 2, 2, 1, 1, 3, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('财务收支明细统计', 'billdate', '', '开单日期', '开单日期', 90, 90, 3, 3, 1, 1, 6, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('财务收支明细统计', 'by_companyname', '', '客户名称', '客户名称', 150, 150, 4, 4, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('财务收支明细统计', 'jskm_name', '', '收支项目', '收支项目', 100, 100, 5, 5, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('财务收支明细统计', 'skfs_name', '', '收支方式', '收支方式', 90, 90, 6, 6, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('财务收支明细统计', 's_amt', '', '收款金额', '收款金额', 100, 100, 7, 7, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0),
 ('财务收支明细统计', 'f_amt', '', '付款金额', '付款金额', 100, 100, 8, 8, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0),
 ('财务收支明细统计', 'referbillcode', '', '关联单号', '关联单号', 130, 130, 9, 9, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('财务收支明细统计', 'skr_name', '', '经手人', '经手人', 80, 80, 10, 10, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('财务收支明细统计', 'op_name', '', '开单人', '开单人', 80, 80, 11, 11, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('财务收支明细统计', 'billstate', '', '单据状态', '单据状态', 80, 80, 12, 12, 1, 1, 3, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('财务收支明细统计', 'm_remark', '', '备注', '备注', 150, 150, 13, 13, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0);

insert into xt_gridcfg (gridname, s_truecolname, s_bycolname, d_colcaption, m_colcaption, d_colwidth, m_colwidth,
                        d_colno, m_colno, d_showflag, m_showflag, d_colproperties, d_readonly, d_decimalplaces,
                        d_coldisplayformat, d_footer, d_totalfooterkind, d_totalfooterposition, d_groupfooter,
                        d_groupfooterkind, d_groupfooterposition, d_popupcontrolflag) values
 ('业务单月度汇总统计', 'by_curdate', '', '月份', '月份', 80, 80, 1, 1, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('业务单月度汇总统计', 'by_totalamt', '', '业务金额', '业务金额', 110, 110, 2, 2, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0),
 ('业务单月度汇总统计', 'by_discamt', '', '优惠金额', '优惠金额', 100, 100, 3, 3, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0),
 ('业务单月度汇总统计', 'by_factamt', '', '实际金额', '实际金额', 110, 110, 4, 4, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0),
 ('业务单月度汇总统计', 'by_payamt', '', '预收金额', '预收金额', 100, 100, 5, 5, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0),
 ('业务单月度汇总统计', 'by_balance', '', '业务余款', '业务余款', 110, 110, 6, 6, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0);

insert into xt_gridcfg (gridname, s_truecolname, s_bycolname, d_colcaption, m_colcaption, d_colwidth, m_colwidth,
                        d_colno, m_colno, d_showflag, m_showflag, d_colproperties, d_readonly, d_decimalplaces,
                        d_coldisplayformat, d_footer, d_totalfooterkind, d_totalfooterposition, d_groupfooter,
                        d_groupfooterkind, d_groupfooterposition, d_popupcontrolflag) values
 ('客户名称月度汇总统计', 'by_curdate', '', '月份', '月份', 80, 80, 1, 1, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('客户名称月度汇总统计', 'by_companyname', '', '客户名称', '客户名称', 150, 150, 2, 2, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('客户名称月度汇总统计', 'by_totalamt', '', '业务金额', '业务金额', 110, 110, 3, 3, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0),
 ('客户名称月度汇总统计', 'by_discamt', '', '优惠金额', '优惠金额', 100, 100, 4, 4, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0),
 ('客户名称月度汇总统计', 'by_factamt', '', '实际金额', '实际金额', 110, 110, 5, 5, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0),
 ('客户名称月度汇总统计', 'by_payamt', '', '预收金额', '预收金额', 100, 100, 6, 6, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0),
 ('客户名称月度汇总统计', 'by_balance', '', '业务余款', '业务余款', 110, 110, 7, 7, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0);

insert into xt_gridcfg (gridname, s_truecolname, s_bycolname, d_colcaption, m_colcaption, d_colwidth, m_colwidth,
                        d_colno, m_colno, d_showflag, m_showflag, d_colproperties, d_readonly, d_decimalplaces,
                        d_coldisplayformat, d_footer, d_totalfooterkind, d_totalfooterposition, d_groupfooter,
                        d_groupfooterkind, d_groupfooterposition, d_popupcontrolflag) values
 ('外协单月度汇总统计', 'by_curdate', '', '月份', '月份', 80, 80, 1, 1, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('外协单月度汇总统计', 'by_totalamt', '', '外协金额', '外协金额', 110, 110, 2, 2, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0),
 ('外协单月度汇总统计', 'by_discamt', '', '优惠金额', '优惠金额', 100, 100, 3, 3, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0),
 ('外协单月度汇总统计', 'by_factamt', '', '实际金额', '实际金额', 110, 110, 4, 4, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0),
 ('外协单月度汇总统计', 'by_payamt', '', '预付金额', '预付金额', 100, 100, 5, 5, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0),
 ('外协单月度汇总统计', 'by_balance', '', '外协余款', '外协余款', 110, 110, 6, 6, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0);

insert into xt_gridcfg (gridname, s_truecolname, s_bycolname, d_colcaption, m_colcaption, d_colwidth, m_colwidth,
                        d_colno, m_colno, d_showflag, m_showflag, d_colproperties, d_readonly, d_decimalplaces,
                        d_coldisplayformat, d_footer, d_totalfooterkind, d_totalfooterposition, d_groupfooter,
                        d_groupfooterkind, d_groupfooterposition, d_popupcontrolflag) values
 ('外协名称月度汇总统计', 'by_curdate', '', '月份', '月份', 80, 80, 1, 1, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('外协名称月度汇总统计', 'by_companyname', '', '外协名称', '外协名称', 150, 150, 2, 2, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('外协名称月度汇总统计', 'by_totalamt', '', '外协金额', '外协金额', 110, 110, 3, 3, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0),
 ('外协名称月度汇总统计', 'by_discamt', '', '优惠金额', '优惠金额', 100, 100, 4, 4, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0),
 ('外协名称月度汇总统计', 'by_factamt', '', '实际金额', '实际金额', 110, 110, 5, 5, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0),
 ('外协名称月度汇总统计', 'by_payamt', '', '预付金额', '预付金额', 100, 100, 6, 6, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0),
 ('外协名称月度汇总统计', 'by_balance', '', '外协余款', '外协余款', 110, 110, 7, 7, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0);

insert into xt_gridcfg (gridname, s_truecolname, s_bycolname, d_colcaption, m_colcaption, d_colwidth, m_colwidth,
                        d_colno, m_colno, d_showflag, m_showflag, d_colproperties, d_readonly, d_decimalplaces,
                        d_coldisplayformat, d_footer, d_totalfooterkind, d_totalfooterposition, d_groupfooter,
                        d_groupfooterkind, d_groupfooterposition, d_popupcontrolflag) values
 ('收支单月度汇总统计', 'by_curdate', '', '月份', '月份', 80, 80, 1, 1, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('收支单月度汇总统计', 'by_s_amt', '', '收款金额', '收款金额', 110, 110, 2, 2, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0),
 ('收支单月度汇总统计', 'by_f_amt', '', '付款金额', '付款金额', 110, 110, 3, 3, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0),
 ('收支单月度汇总统计', 'by_t_amt', '', '盈利', '盈利', 110, 110, 4, 4, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0);

insert into xt_gridcfg (gridname, s_truecolname, s_bycolname, d_colcaption, m_colcaption, d_colwidth, m_colwidth,
                        d_colno, m_colno, d_showflag, m_showflag, d_colproperties, d_readonly, d_decimalplaces,
                        d_coldisplayformat, d_footer, d_totalfooterkind, d_totalfooterposition, d_groupfooter,
                        d_groupfooterkind, d_groupfooterposition, d_popupcontrolflag) values
 ('开单人月度汇总统计', 'by_curdate', '', '月份', '月份', 80, 80, 1, 1, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('开单人月度汇总统计', 'by_staffname', '', '开单人', '开单人', 150, 150, 2, 2, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('开单人月度汇总统计', 'by_totalamt', '', '业务金额', '业务金额', 110, 110, 3, 3, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0),
 ('开单人月度汇总统计', 'by_discamt', '', '优惠金额', '优惠金额', 100, 100, 4, 4, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0),
 ('开单人月度汇总统计', 'by_factamt', '', '实际金额', '实际金额', 110, 110, 5, 5, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0),
 ('开单人月度汇总统计', 'by_payamt', '', '预收金额', '预收金额', 100, 100, 6, 6, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0),
 ('开单人月度汇总统计', 'by_balance', '', '业务余款', '业务余款', 110, 110, 7, 7, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0);

insert into xt_gridcfg (gridname, s_truecolname, s_bycolname, d_colcaption, m_colcaption, d_colwidth, m_colwidth,
                        d_colno, m_colno, d_showflag, m_showflag, d_colproperties, d_readonly, d_decimalplaces,
                        d_coldisplayformat, d_footer, d_totalfooterkind, d_totalfooterposition, d_groupfooter,
                        d_groupfooterkind, d_groupfooterposition, d_popupcontrolflag) values
 ('业务员月度汇总统计', 'by_curdate', '', '月份', '月份', 80, 80, 1, 1, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('业务员月度汇总统计', 'by_staffname', '', '业务员', '业务员', 150, 150, 2, 2, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('业务员月度汇总统计', 'by_totalamt', '', '业务金额', '业务金额', 110, 110, 3, 3, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0),
 ('业务员月度汇总统计', 'by_discamt', '', '优惠金额', '优惠金额', 100, 100, 4, 4, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0),
 ('业务员月度汇总统计', 'by_factamt', '', '实际金额', '实际金额', 110, 110, 5, 5, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0),
 ('业务员月度汇总统计', 'by_payamt', '', '预收金额', '预收金额', 100, 100, 6, 6, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0),
 ('业务员月度汇总统计', 'by_balance', '', '业务余款', '业务余款', 110, 110, 7, 7, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0);

insert into xt_gridcfg (gridname, s_truecolname, s_bycolname, d_colcaption, m_colcaption, d_colwidth, m_colwidth,
                        d_colno, m_colno, d_showflag, m_showflag, d_colproperties, d_readonly, d_decimalplaces,
                        d_coldisplayformat, d_footer, d_totalfooterkind, d_totalfooterposition, d_groupfooter,
                        d_groupfooterkind, d_groupfooterposition, d_popupcontrolflag) values
 ('设计员月度汇总统计', 'by_curdate', '', '月份', '月份', 80, 80, 1, 1, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('设计员月度汇总统计', 'by_staffname', '', '设计员', '设计员', 150, 150, 2, 2, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('设计员月度汇总统计', 'by_totalamt', '', '业务金额', '业务金额', 110, 110, 3, 3, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0),
 ('设计员月度汇总统计', 'by_discamt', '', '优惠金额', '优惠金额', 100, 100, 4, 4, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0),
 ('设计员月度汇总统计', 'by_factamt', '', '实际金额', '实际金额', 110, 110, 5, 5, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0),
 ('设计员月度汇总统计', 'by_payamt', '', '预收金额', '预收金额', 100, 100, 6, 6, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0),
 ('设计员月度汇总统计', 'by_balance', '', '业务余款', '业务余款', 110, 110, 7, 7, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0);

insert into xt_gridcfg (gridname, s_truecolname, s_bycolname, d_colcaption, m_colcaption, d_colwidth, m_colwidth,
                        d_colno, m_colno, d_showflag, m_showflag, d_colproperties, d_readonly, d_decimalplaces,
                        d_coldisplayformat, d_footer, d_totalfooterkind, d_totalfooterposition, d_groupfooter,
                        d_groupfooterkind, d_groupfooterposition, d_popupcontrolflag) values
 ('产品名称月度汇总统计', 'by_curdate', '', '月份', '月份', 80, 80, 1, 1, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('产品名称月度汇总统计', 'by_goodsname', '', '产品名称', '产品名称', 160, 160, 2, 2, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('产品名称月度汇总统计', 'by_amt', '', '金额', '金额', 110, 110, 3, 3, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0);

insert into xt_gridcfg (gridname, s_truecolname, s_bycolname, d_colcaption, m_colcaption, d_colwidth, m_colwidth,
                        d_colno, m_colno, d_showflag, m_showflag, d_colproperties, d_readonly, d_decimalplaces,
                        d_coldisplayformat, d_footer, d_totalfooterkind, d_totalfooterposition, d_groupfooter,
                        d_groupfooterkind, d_groupfooterposition, d_popupcontrolflag) values
 ('材料类型月度汇总统计', 'by_curdate', '', '月份', '月份', 80, 80, 1, 1, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('材料类型月度汇总统计', 'by_texture_name', '', '材料类型', '材料类型', 160, 160, 2, 2, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 0, 0),
 ('材料类型月度汇总统计', 'by_amt', '', '金额', '金额', 110, 110, 3, 3, 1, 1, 4, 1, 2, '#,##0.00', 1, 5, 0, 1, 5, 0, 0);
