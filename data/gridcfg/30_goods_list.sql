-- Layouts of the goods catalogue 产品目录: the goods list (also the captions of the goods editor's
-- labels: a label "单价1：" takes the current caption of the row whose default caption is "单价1"),
-- and its two price tabs, customer prices and supplier prices.

insert into xt_gridcfg (gridname, s_truecolname, s_bycolname, d_colcaption, m_colcaption, d_colwidth, m_colwidth,
                        d_colno, m_colno, d_showflag, m_showflag, d_colproperties, d_readonly, d_decimalplaces,
                        d_coldisplayformat, d_footer, d_totalfooterkind, d_totalfooterposition, d_groupfooter,
                        d_groupfooterkind, d_groupfooterposition, d_popupcontrolflag) values
 ('产品目录主项', 'tablecode', '', '产品编号', '产品编号', 100, 100, 1, 1, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 1, 0),
 ('产品目录主项', 'name', '', '产品名称', '产品名称', 200, 200, 2, 2, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 1, 0),
 ('产品目录主项', 'namecode', '', '助记码', '助记码', 80, 80, 3, 3, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 1, 0),
 ('产品目录主项', 'by_goodstype', '', '类别', '类别', 100, 100, 4, 4, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 1, 0),
 ('产品目录主项', 'goodsmodal', '', '规格型号', '规格型号', 110, 110, 5, 5, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 1, 0),
 ('产品目录主项', 'by_goodsunit', '', '单位', '单位', 60, 60, 6, 6, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 1, 0),
 ('产品目录主项', 'price', '', '单价1', '单价1', 80, 80, 7, 7, 1, 1, 4, 1, 2, '0.00', 0, 4, 0, 0, 4, 1, 0),
 ('产品目录主项', 'price2', '', '单价2', '单价2', 80, 80, 8, 8, 1, 1, 4, 1, 2, '0.00', 0, 4, 0, 0, 4, 1, 0),
 ('产品目录主项', 'price3', '', '单价3', '单价3', 80, 80, 9, 9, 0, 0, 4, 1, 2, '0.00', 0, 4, 0, 0, 4, 1, 0),
 ('产品目录主项', 'price4', '', '单价4', '单价4', 80, 80, 10, 10, 0, 0, 4, 1, 2, '0.00', 0, 4, 0, 0, 4, 1, 0),
 ('产品目录主项', 'price5', '', '单价5', '单价5', 80, 80, 11, 11, 0, 0, 4, 1, 2, '0.00', 0, 4, 0, 0, 4, 1, 0),
 ('产品目录主项', 'price6', '', '单价6', '单价6', 80, 80, 12, 12, 0, 0, 4, 1, 2, '0.00', 0, 4, 0, 0, 4, 1, 0),
 ('产品目录主项', 'costprice', '', '成本价', '成本价', 80, 80, 13, 13, 1, 1, 4, 1, 2, '0.00', 0, 4, 0, 0, 4, 1, 0),
 ('产品目录主项', 'texture_name', '', '材料类型', '材料类型', 90, 90, 14, 14, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 1, 0),
 ('产品目录主项', 'craftwork_name', '', '工艺要求', '工艺要求', 90, 90, 15, 15, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 1, 0),
 ('产品目录主项', 'bind_name', '', '装订要求', '装订要求', 90, 90, 16, 16, 0, 0, 0, 1, 2, '', 0, 4, 0, 0, 4, 1, 0),
 ('产品目录主项', 'parea_name', '', '产地', '产地', 80, 80, 17, 17, 0, 0, 0, 1, 2, '', 0, 4, 0, 0, 4, 1, 0),
 ('产品目录主项', 'brand_name', '', '品牌', '品牌', 80, 80, 18, 18, 0, 0, 0, 1, 2, '', 0, 4, 0, 0, 4, 1, 0),
 ('产品目录主项', 'color_name', '', '颜色', '颜色', 70, 70, 19, 19, 0, 0, 0, 1, 2, '', 0, 4, 0, 0, 4, 1, 0),
 ('产品目录主项', 'by_calcformula', '', '计算公式', '计算公式', 110, 110, 20, 20, 0, 0, 0, 1, 2, '', 0, 4, 0, 0, 4, 1, 0),
 ('产品目录主项', 'suserdef1', '', '自定义1', '自定义1', 90, 90, 21, 21, 0, 0, 0, 1, 2, '', 0, 4, 0, 0, 4, 1, 0),
 ('产品目录主项', 'suserdef2', '', '自定义2', '自定义2', 90, 90, 22, 22, 0, 0, 0, 1, 2, '', 0, 4, 0, 0, 4, 1, 0),
 ('产品目录主项', 'suserdef3', '', '自定义3', '自定义3', 90, 90, 23, 23, 0, 0, 0, 1, 2, '', 0, 4, 0, 0, 4, 1, 0),
 ('产品目录主项', 'suserdef4', '', '自定义4', '自定义4', 90, 90, 24, 24, 0, 0, 0, 1, 2, '', 0, 4, 0, 0, 4, 1, 0),
 ('产品目录主项', 'suserdef5', '', '自定义5', '自定义5', 90, 90, 25, 25, 0, 0, 0, 1, 2, '', 0, 4, 0, 0, 4, 1, 0),
 ('产品目录主项', 'suserdef6', '', '自定义6', '自定义6', 90, 90, 26, 26, 0, 0, 0, 1, 2, '', 0, 4, 0, 0, 4, 1, 0),
 ('产品目录主项', 'remark', '', '备注', '备注', 160, 160, 27, 27, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 1, 0),
 ('产品目录主项', 'myprocessflag', '', '外协标志', '外协标志', 70, 70, 28, 28, 1, 1, 2, 1, 2, '', 0, 4, 0, 0, 4, 1, 0),
 ('产品目录主项', 'useflag', '', '停用标志', '停用标志', 70, 70, 29, 29, 1, 1, 2, 1, 2, '', 0, 4, 0, 0, 4, 1, 0),
 ('产品目录主项', 'updateop', '', '更新人', '更新人', 80, 80, 30, 30, 0, 0, 0, 1, 2, '', 0, 4, 0, 0, 4, 1, 0),
 ('产品目录主项', 'updatetime', '', '更新时间', '更新时间', 140, 140, 31, 31, 0, 0, 0, 1, 2, '', 0, 4, 0, 0, 4, 1, 0);

insert into xt_gridcfg (gridname, s_truecolname, s_bycolname, d_colcaption, m_colcaption, d_colwidth, m_colwidth,
                        d_colno, m_colno, d_showflag, m_showflag, d_colproperties, d_readonly, d_decimalplaces,
                        d_coldisplayformat, d_footer, d_totalfooterkind, d_totalfooterposition, d_groupfooter,
                        d_groupfooterkind, d_groupfooterposition, d_popupcontrolflag) values
 ('产品目录明细1', 'by_companyname', '', '客户名称', '客户名称', 260, 260, 1, 1, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 1, 0),
 ('产品目录明细1', 'price', '', '单价', '单价', 90, 90, 2, 2, 1, 1, 4, 1, 10, '#.##########', 0, 4, 0, 0, 4, 1, 0),
 ('产品目录明细1', 'remark', '', '备注', '备注', 300, 300, 3, 3, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 1, 0);

insert into xt_gridcfg (gridname, s_truecolname, s_bycolname, d_colcaption, m_colcaption, d_colwidth, m_colwidth,
                        d_colno, m_colno, d_showflag, m_showflag, d_colproperties, d_readonly, d_decimalplaces,
                        d_coldisplayformat, d_footer, d_totalfooterkind, d_totalfooterposition, d_groupfooter,
                        d_groupfooterkind, d_groupfooterposition, d_popupcontrolflag) values
 ('产品目录明细2', 'by_companyname', '', '外协名称', '外协名称', 260, 260, 1, 1, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 1, 0),
 ('产品目录明细2', 'price', '', '单价', '单价', 90, 90, 2, 2, 1, 1, 4, 1, 10, '#.##########', 0, 4, 0, 0, 4, 1, 0),
 ('产品目录明细2', 'remark', '', '备注', '备注', 300, 300, 3, 3, 1, 1, 0, 1, 2, '', 0, 4, 0, 0, 4, 1, 0);
