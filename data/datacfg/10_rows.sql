-- The rows a new business file ships with: settings, numbering rules, the remembered
-- login, the company record, the administrator, departments, units, category roots and
-- the items of the system dictionary. The key counters are set by 99_tablekeys.sql.

-- ---------------------------------------------------------------------------
-- Settings. typeflag 0: shown and edited in 系统设置 (功能名称 = name, 说明 = remark);
-- typeflag 1: internal values. dbver is the schema version of this file.

insert into xt_accountset (accountsetid, typeflag, cfgkey, cfgvalues, name, remark) values
 (1, 0, 'pagesize', '30', '每页记录数', '列表窗口每页显示的记录条数，建议20-100'),
 (2, 0, 'softname', '', '软件标题', '主窗口标题栏显示的名称，留空则显示软件名称和版本号'),
 (3, 0, 'amtminus', '0', '允许负数金额', '1：单据金额、单价可以为负数；0：不允许'),
 (4, 0, 'amtunit', '￥', '金额单位', '打印金额方格时放在金额前的货币符号'),
 (5, 0, 'amtpoint', '2', '金额小数位数', '金额保留的小数位数，0-6；-1：不做处理'),
 (6, 0, 'printfixed', '0', '合并打印', '1：选中的多张单据合并为一份报表打印；0：逐张打印'),
 (7, 0, 'repeatprint', '1', '允许重复打印', '1：已打印的单据可以再次打印；0：不允许'),
 (8, 0, 'lower2upper', '0', '名称字母转大写', '1：客户和外协名称中的英文字母自动转为大写；0：保持原样'),
 (9, 0, 'editbillcode', '0', '允许修改单据编号', '1：开单时可以修改自动生成的单据编号；0：不允许'),
 (10, 0, 'editbilldate', '1', '允许修改单据日期', '1：开单时可以修改单据日期；0：不允许'),
 (11, 0, 'taxrate', '0', '默认税率', '新增明细的默认税率，如0.13表示13%；0：不含税'),
 (12, 0, 'mareapoint', '2', '面积小数位数', '面积保留的小数位数，0-6；-1：不做处理'),
 (13, 1, 'dbver', '4', '数据库版本', '数据文件的结构版本，由程序维护，请勿修改');

-- ---------------------------------------------------------------------------
-- Numbering rules, one per kind (billconfigid 1-8). The example is the first code a rule
-- gives on 2021-07-23; the settings dialog rebuilds it from the current date.

insert into xt_billconfig (billconfigid, billtype, billmark, codetype, separator, startno, tablename,
                           dateseparator, notype, departmentlimit, example) values
 (1, '产品资料', 'CP', '自定义', '', '0001', 'aa_goods', 0, 0, 0, 'CP0001'),
 (2, '客户资料', 'KH', '自定义', '', '0001', 'aa_company', 0, 0, 0, 'KH0001'),
 (3, '员工资料', 'YG', '自定义', '', '0001', 'aa_staff', 0, 0, 0, 'YG0001'),
 (4, '业务单', 'YW', '年月日', '-', '0001', 'ss_sale', 0, 1, 0, 'YW-20210723-0001'),
 (5, '外协资料', 'WXS', '自定义', '', '0001', 'aa_company', 0, 0, 0, 'WXS0001'),
 (6, '外协单', 'WX', '年月日', '-', '0001', 'ot_out', 0, 1, 0, 'WX-20210723-0001'),
 (7, '收款/收入单', 'SK', '年月日', '-', '0001', 'ac_charge', 0, 1, 0, 'SK-20210723-0001'),
 (8, '付款/开支单', 'FK', '年月日', '-', '0001', 'ac_charge', 0, 1, 0, 'FK-20210723-0001');

-- ---------------------------------------------------------------------------
-- The remembered login (the login only updates this row) and the company record. The
-- company name holds 栖墨 until the administrator fills in the shop's own data.

insert into xt_userloginpwd (userloginpwdid, name, pwd) values (1, '', '');

insert into xt_userinfo (userinfoid, username, linkman, phone, fax, zip, adr, remark) values
 (1, '栖墨广告公司', '', '', '', '', '', '');

-- ---------------------------------------------------------------------------
-- Departments

insert into aa_department (departmentid, name, namecode, controller, billmark, remark, useflag) values
 (1, '业务部', 'YWB', '', 'YWB', '接单、报价和客户联系', 0),
 (2, '设计部', 'SJB', '', 'SJB', '设计和排版', 0),
 (3, '制作部', 'ZZB', '', 'ZZB', '喷绘、写真、印刷和安装', 0);

-- ---------------------------------------------------------------------------
-- The administrator: operator admin, password 888888 (Argon2id hash, libsodium
-- crypto_pwhash_str with the interactive limits). Change it after the first login.

insert into aa_staff (staffid, tablecode, name, namecode, sex, job, department_name, remark,
                      useflag, loginflag, sjy_flag, ywy_flag, gly_flag, sk_flag, fk_flag,
                      loginpwd, idlemin, printpreview, defaultprint,
                      startdate, updatetime, updateop) values
 (1, 'YG0001', 'admin', 'admin', '未知', '系统管理员', '', '系统管理员，首次登录后请修改密码',
  0, 1, 0, 0, 1, 0, 0,
  '$argon2id$v=19$m=65536,t=2,p=1$5uhWIeqBAc3gXud1ix1Ihw$VvMwkXSaoHqPP58T+GjFzfwDfgi5IzVi9+/KE3+KodU',
  30, 1, 0,
  '2021-07-23', '2021-07-23 00:00:00', 'admin');

-- ---------------------------------------------------------------------------
-- Units of measure; the formula computes a line's amount from 宽 (width), 高 (height),
-- 数量 (quantity) and 单价 (price), sizes in metres.

insert into aa_unit (unitid, name, namecode, calcformula, remark, defaultflag, useflag) values
 (1, '个', 'G', '数量*单价', '按数量计价', 0, 0),
 (2, '张', 'Z', '数量*单价', '按数量计价', 0, 0),
 (3, '套', 'T', '数量*单价', '按数量计价', 0, 0),
 (4, '平方米', 'PFM', '宽*高*数量*单价', '按面积计价：宽(米)×高(米)', 1, 0),
 (5, '米', 'M', '宽*数量*单价', '按长度计价：宽(米)', 0, 0),
 (6, '延米', 'YM', '(宽+高)*2*数量*单价', '按周长计价：(宽+高)×2', 0, 0);

-- ---------------------------------------------------------------------------
-- Category roots (parentid -1, two-character level codes)

insert into aa_customertype (customertypeid, name, namecode, parentid, levelcode, tablecode) values
 (1, '普通客户', 'PTKH', -1, '01', '01'),
 (2, 'VIP客户', 'VIPKH', -1, '02', '02');

insert into aa_goodstype (goodstypeid, name, namecode, parentid, levelcode, tablecode) values
 (1, '喷绘写真', 'PHXZ', -1, '01', '01'),
 (2, '印刷品', 'YSP', -1, '02', '02'),
 (3, '标识标牌', 'BSBP', -1, '03', '03');

insert into aa_providertype (providertypeid, name, namecode, parentid, levelcode, tablecode) values
 (1, '外协加工', 'WXJG', -1, '01', '01');

-- ---------------------------------------------------------------------------
-- System dictionary

-- 材料类型
insert into aa_texture (textureid, name, namecode, defaultflag, useflag) values
 (1, '写真纸', 'XZZ', 0, 0),
 (2, '喷绘布', 'PHB', 1, 0),
 (3, 'PVC板', 'PVCB', 0, 0),
 (4, 'KT板', 'KTB', 0, 0),
 (5, '铜版纸', 'TBZ', 0, 0),
 (6, '车身贴', 'CST', 0, 0),
 (7, '亚克力', 'YKL', 0, 0);

-- 工艺要求
insert into aa_craftwork (craftworkid, name, namecode, defaultflag, useflag) values
 (1, '覆膜', 'FM', 1, 0),
 (2, '裱板', 'BB', 0, 0),
 (3, '打孔', 'DK', 0, 0),
 (4, '裁切', 'CQ', 0, 0),
 (5, '烫金', 'TJ', 0, 0);

-- 装订要求
insert into aa_bind (bindid, name, namecode, defaultflag, useflag) values
 (1, '无需装订', 'WXZD', 1, 0),
 (2, '骑马钉', 'QMD', 0, 0),
 (3, '胶装', 'JZ', 0, 0),
 (4, '锁线胶装', 'SXJZ', 0, 0);

-- 产地
insert into aa_parea (pareaid, name, namecode, defaultflag, useflag) values
 (1, '本地', 'BD', 1, 0),
 (2, '国产', 'GC', 0, 0),
 (3, '进口', 'JK', 0, 0);

-- 品牌
insert into aa_brand (brandid, name, namecode, defaultflag, useflag) values
 (1, '通用', 'TY', 1, 0),
 (2, '3M', '3M', 0, 0),
 (3, '艾利', 'AL', 0, 0);

-- 颜色
insert into aa_color (colorid, name, namecode, defaultflag, useflag) values
 (1, '彩色', 'CS', 1, 0),
 (2, '黑白', 'HB', 0, 0),
 (3, '专色', 'ZS', 0, 0);

-- 客户区域
insert into aa_carea (careaid, name, namecode, defaultflag, useflag) values
 (1, '本市', 'BS', 1, 0),
 (2, '省内', 'SN', 0, 0),
 (3, '省外', 'SW', 0, 0);

-- 交货方式
insert into aa_deliverytype (deliverytypeid, name, namecode, defaultflag, useflag) values
 (1, '客户自提', 'KHZT', 1, 0),
 (2, '送货上门', 'SHSM', 0, 0),
 (3, '快递', 'KD', 0, 0),
 (4, '物流', 'WL', 0, 0);

-- 单据备注 (typeflag 0) and 单据说明 (typeflag 1)
insert into aa_remark (remarkid, name, namecode, typeflag, defaultflag, useflag) values
 (1, '请核对后签字确认', 'QHDHQZQR', 0, 1, 0),
 (2, '款到发货', 'KDFH', 0, 0, 0),
 (3, '加急', 'JJ', 1, 0, 0),
 (4, '设计稿已确认', 'SJGYQR', 1, 1, 0);

-- 制作要求
insert into aa_make (makeid, name, namecode, defaultflag, useflag) values
 (1, '按设计稿制作', 'ASJGZZ', 1, 0),
 (2, '按样品制作', 'AYPZZ', 0, 0),
 (3, '客户提供文件', 'KHTGWJ', 0, 0);

-- 收支方式
insert into aa_chargetype (chargetypeid, name, namecode, defaultflag, useflag) values
 (1, '现金', 'XJ', 1, 0),
 (2, '微信', 'WX', 0, 0),
 (3, '支付宝', 'ZFB', 0, 0),
 (4, '转账', 'ZZ', 0, 0);

-- 发票类别
insert into aa_invoice (invoiceid, name, namecode, defaultflag, useflag) values
 (1, '不开发票', 'BKFP', 1, 0),
 (2, '增值税普通发票', 'ZZSPTFP', 0, 0),
 (3, '增值税专用发票', 'ZZSZYFP', 0, 0);

-- 收款项目 (typeflag 0) and 付款项目 (typeflag 1)
insert into aa_chargeitem (chargeitemid, name, namecode, typeflag, defaultflag, useflag) values
 (1, '业务收款', 'YWSK', 0, 1, 0),
 (2, '业务预收款', 'YWYSK', 0, 0, 0),
 (3, '其他收入', 'QTSR', 0, 0, 0),
 (4, '外协付款', 'WXFK', 1, 1, 0),
 (5, '外协预付款', 'WXYFK', 1, 0, 0),
 (6, '房租水电', 'FZSD', 1, 0, 0),
 (7, '工资', 'GZ', 1, 0, 0),
 (8, '其他支出', 'QTZC', 1, 0, 0);
