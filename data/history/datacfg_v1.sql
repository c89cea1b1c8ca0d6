-- The business file's schema as version 1 of the program made it, kept as it shipped. Never
-- change it: the schema of every later version is this one led up by the upgrade statements
-- of data/updatecfg, and a chosen backup or the data file at start is compared with the
-- objects of its version made so (a file of any earlier version must still be accepted).
--
-- The business file (TP_datacfg): every table of the shop's books.
--
-- Conventions
--   * The first column of every table is its key, named after the table without its
--     three-letter prefix plus "id". Keys are handed out by the program from xt_tablekey,
--     never by the engine (aa_stafflvcfg, re_month and xt_tablekey rows are inserted
--     without a key; the engine fills it).
--   * Declared types tell the program the field type: integer, real (numbers), text,
--     "memo text", "date text" ('yyyy-mm-dd'), "datetime text" ('yyyy-mm-dd hh:mm:ss'),
--     "yesno integer" (yes/no, 0 or 1). Flags are integers 0/1.
--   * Code and name columns compare without regard to case (collate nocase).
--   * A new bill starts pending (billstate 0), unprinted (printqty 0), with empty auditor
--     and voider: the writers never name these columns in an insert.

-- ---------------------------------------------------------------------------
-- System tables

create table xt_tablekey (
    tablekeyid integer primary key,
    tablename text collate nocase not null,
    maxkey integer not null default 0
);
create unique index idx_xt_tablekey_tablename on xt_tablekey (tablename);

create table xt_billconfig (
    billconfigid integer primary key,
    billtype text,
    billmark text collate nocase default '',
    codetype text default '自定义',
    separator text default '',
    startno text default '0001',
    tablename text collate nocase,
    dateseparator yesno integer default 0,
    notype yesno integer default 0,
    departmentlimit yesno integer default 0,
    example text default ''
);

create table xt_accountset (
    accountsetid integer primary key,
    typeflag integer not null default 0,
    cfgkey text collate nocase not null,
    cfgvalues text default '',
    name text,
    remark text
);
create index idx_xt_accountset_cfgkey on xt_accountset (cfgkey);

create table xt_authoritydetail (
    authoritydetailid integer primary key,
    staffid integer not null,
    tablecode text collate nocase not null
);
create index idx_xt_authoritydetail_staffid on xt_authoritydetail (staffid);

create table xt_userinfo (
    userinfoid integer primary key,
    username text collate nocase,
    linkman text,
    phone text,
    fax text,
    zip text,
    adr text,
    remark memo text
);

create table xt_userloginpwd (
    userloginpwdid integer primary key,
    name text collate nocase default '',
    pwd text default ''
);

create table xt_log (
    logid integer primary key,
    op_name text collate nocase,
    opdate datetime text,
    opcontent text,
    billcode text collate nocase,
    billid integer,
    logflag integer not null default 0
);
create index idx_xt_log_billid on xt_log (billid, logflag);
create index idx_xt_log_opdate on xt_log (opdate);
create index idx_xt_log_billcode on xt_log (billcode);

-- An operator's own copy of a grid or label layout (same layout columns as xt_gridcfg of
-- the layout file).
create table aa_stafflvcfg (
    stafflvcfgid integer primary key,
    staffid integer not null,
    gridname text collate nocase not null,
    s_truecolname text collate nocase,
    s_bycolname text collate nocase default '',
    d_colcaption text,
    m_colcaption text,
    d_colwidth integer default 100,
    m_colwidth integer default 100,
    d_colno integer default 0,
    m_colno integer default 0,
    d_showflag integer default 1,
    m_showflag integer default 1,
    d_colproperties integer default 0,
    d_readonly integer default 0,
    d_decimalplaces integer default 2,
    d_coldisplayformat text default '',
    d_footer integer default 0,
    d_totalfooterkind integer default 4,
    d_totalfooterposition integer default 0,
    d_groupfooter integer default 0,
    d_groupfooterkind integer default 4,
    d_groupfooterposition integer default 1,
    d_popupcontrolflag integer default 0
);
create index idx_aa_stafflvcfg_staff_grid on aa_stafflvcfg (staffid, gridname);

create table pr_printcfg (
    printcfgid integer primary key,
    stylename text collate nocase,
    DefaultName text collate nocase,
    MydefineName text,
    remark text,
    PrintFile text collate nocase,
    curno integer default 0,
    flag integer not null default 0,
    defaultstyle integer default 0
);
create index idx_pr_printcfg_flag on pr_printcfg (flag, curno);

-- Work table of the monthly report: one row per month ('yyyy-mm') of a year.
create table re_month (
    monthid integer primary key,
    curdate text,
    curyear text
);
create index idx_re_month_curdate on re_month (curdate);

-- ---------------------------------------------------------------------------
-- Master data

create table aa_company (
    companyid integer primary key,
    tablecode text collate nocase,
    name text collate nocase,
    namecode text collate nocase,
    phone text,
    linkman text collate nocase,
    wxcode text,
    zip text,
    adr text,
    url text,
    e_mail text,
    qq text,
    remark text,
    customerflag integer not null default 0,
    providerflag integer not null default 0,
    customertypeid integer,
    providertypeid integer,
    carea_name text collate nocase,
    disc real default 1,
    useprice integer default 0,
    t_s_amt real default 0,
    t_f_amt real default 0,
    t_balance real default 0,
    useflag integer not null default 0,
    startdate date text,
    updatetime datetime text,
    updateop text
);
create index idx_aa_company_tablecode on aa_company (tablecode);
create index idx_aa_company_name on aa_company (name);
create index idx_aa_company_namecode on aa_company (namecode);
create index idx_aa_company_customertypeid on aa_company (customertypeid);
create index idx_aa_company_providertypeid on aa_company (providertypeid);

-- Category trees: levelcode is the parent's levelcode plus two characters.
create table aa_customertype (
    customertypeid integer primary key,
    name text collate nocase,
    namecode text collate nocase,
    parentid integer not null default -1,
    levelcode text,
    tablecode text collate nocase
);
create index idx_aa_customertype_parentid on aa_customertype (parentid);
create index idx_aa_customertype_levelcode on aa_customertype (levelcode);
create index idx_aa_customertype_tablecode on aa_customertype (tablecode);

create table aa_goodstype (
    goodstypeid integer primary key,
    name text collate nocase,
    namecode text collate nocase,
    parentid integer not null default -1,
    levelcode text,
    tablecode text collate nocase
);
create index idx_aa_goodstype_parentid on aa_goodstype (parentid);
create index idx_aa_goodstype_levelcode on aa_goodstype (levelcode);
create index idx_aa_goodstype_tablecode on aa_goodstype (tablecode);

create table aa_providertype (
    providertypeid integer primary key,
    name text collate nocase,
    namecode text collate nocase,
    parentid integer not null default -1,
    levelcode text,
    tablecode text collate nocase
);
create index idx_aa_providertype_parentid on aa_providertype (parentid);
create index idx_aa_providertype_levelcode on aa_providertype (levelcode);
create index idx_aa_providertype_tablecode on aa_providertype (tablecode);

create table aa_goods (
    goodsid integer primary key,
    tablecode text collate nocase,
    name text collate nocase,
    namecode text collate nocase,
    unitid integer,
    goodstypeid integer,
    goodsmodal text collate nocase,
    texture_name text collate nocase,
    craftwork_name text collate nocase,
    bind_name text collate nocase,
    parea_name text collate nocase,
    brand_name text collate nocase,
    color_name text collate nocase,
    price real default 0,
    price2 real default 0,
    price3 real default 0,
    price4 real default 0,
    price5 real default 0,
    price6 real default 0,
    costprice real default 0,
    suserdef1 text,
    suserdef2 text,
    suserdef3 text,
    suserdef4 text,
    suserdef5 text,
    suserdef6 text,
    remark memo text,
    myprocessflag integer not null default 0,
    useflag integer not null default 0,
    startdate date text,
    updatetime datetime text,
    updateop text
);
create index idx_aa_goods_tablecode on aa_goods (tablecode);
create index idx_aa_goods_name on aa_goods (name);
create index idx_aa_goods_namecode on aa_goods (namecode);
create index idx_aa_goods_goodstypeid on aa_goods (goodstypeid);
create index idx_aa_goods_unitid on aa_goods (unitid);

-- The price of a product for one customer (cprice) or one supplier (pprice).
create table aa_goodscprice (
    goodscpriceid integer primary key,
    goodsid integer not null,
    companyid integer,
    price real default 0,
    remark text
);
create index idx_aa_goodscprice_goodsid on aa_goodscprice (goodsid, companyid);
create index idx_aa_goodscprice_companyid on aa_goodscprice (companyid);

create table aa_goodspprice (
    goodsppriceid integer primary key,
    goodsid integer not null,
    companyid integer,
    price real default 0,
    remark text
);
create index idx_aa_goodspprice_goodsid on aa_goodspprice (goodsid, companyid);
create index idx_aa_goodspprice_companyid on aa_goodspprice (companyid);

-- Units of measure; calcformula is written over 宽, 高, 数量 and 单价.
create table aa_unit (
    unitid integer primary key,
    name text collate nocase,
    namecode text collate nocase,
    calcformula text default '数量*单价',
    remark text,
    defaultflag integer not null default 0,
    useflag integer not null default 0
);
create index idx_aa_unit_name on aa_unit (name);

create table aa_staff (
    staffid integer primary key,
    tablecode text collate nocase,
    name text collate nocase,
    namecode text collate nocase,
    phone text,
    sex text default '未知',
    birthday date text,
    place text,
    education text,
    professional text,
    school text,
    job text,
    department_name text collate nocase,
    entrydate date text,
    leavedate date text,
    idcard text,
    zip text,
    adr text,
    wxcode text,
    e_mail text,
    qq text,
    remark text,
    useflag integer not null default 0,
    loginflag integer not null default 0,
    sjy_flag integer not null default 0,
    ywy_flag integer not null default 0,
    gly_flag integer not null default 0,
    sk_flag integer not null default 0,
    fk_flag integer not null default 0,
    loginpwd text,
    idlemin integer default 0,
    printpreview integer default 1,
    defaultprint integer default 0,
    startdate date text,
    updatetime datetime text,
    updateop text
);
create index idx_aa_staff_name on aa_staff (name);
create index idx_aa_staff_tablecode on aa_staff (tablecode);
create index idx_aa_staff_department_name on aa_staff (department_name);

create table aa_department (
    departmentid integer primary key,
    name text collate nocase,
    namecode text collate nocase,
    controller text,
    billmark text collate nocase default '',
    remark text,
    useflag integer not null default 0
);
create index idx_aa_department_name on aa_department (name);

-- ---------------------------------------------------------------------------
-- Dictionaries: other tables store the chosen item's name, never its key.
-- aa_remark and aa_chargeitem hold two lists each, told apart by typeflag.

create table aa_texture (
    textureid integer primary key,
    name text collate nocase,
    namecode text collate nocase,
    defaultflag integer not null default 0,
    useflag integer not null default 0
);
create index idx_aa_texture_name on aa_texture (name);

create table aa_craftwork (
    craftworkid integer primary key,
    name text collate nocase,
    namecode text collate nocase,
    defaultflag integer not null default 0,
    useflag integer not null default 0
);
create index idx_aa_craftwork_name on aa_craftwork (name);

create table aa_bind (
    bindid integer primary key,
    name text collate nocase,
    namecode text collate nocase,
    defaultflag integer not null default 0,
    useflag integer not null default 0
);
create index idx_aa_bind_name on aa_bind (name);

create table aa_parea (
    pareaid integer primary key,
    name text collate nocase,
    namecode text collate nocase,
    defaultflag integer not null default 0,
    useflag integer not null default 0
);
create index idx_aa_parea_name on aa_parea (name);

create table aa_brand (
    brandid integer primary key,
    name text collate nocase,
    namecode text collate nocase,
    defaultflag integer not null default 0,
    useflag integer not null default 0
);
create index idx_aa_brand_name on aa_brand (name);

create table aa_color (
    colorid integer primary key,
    name text collate nocase,
    namecode text collate nocase,
    defaultflag integer not null default 0,
    useflag integer not null default 0
);
create index idx_aa_color_name on aa_color (name);

create table aa_carea (
    careaid integer primary key,
    name text collate nocase,
    namecode text collate nocase,
    defaultflag integer not null default 0,
    useflag integer not null default 0
);
create index idx_aa_carea_name on aa_carea (name);

create table aa_deliverytype (
    deliverytypeid integer primary key,
    name text collate nocase,
    namecode text collate nocase,
    defaultflag integer not null default 0,
    useflag integer not null default 0
);
create index idx_aa_deliverytype_name on aa_deliverytype (name);

create table aa_remark (
    remarkid integer primary key,
    name text collate nocase,
    namecode text collate nocase,
    typeflag integer not null default 0,
    defaultflag integer not null default 0,
    useflag integer not null default 0
);
create index idx_aa_remark_name on aa_remark (typeflag, name);

create table aa_make (
    makeid integer primary key,
    name text collate nocase,
    namecode text collate nocase,
    defaultflag integer not null default 0,
    useflag integer not null default 0
);
create index idx_aa_make_name on aa_make (name);

create table aa_chargetype (
    chargetypeid integer primary key,
    name text collate nocase,
    namecode text collate nocase,
    defaultflag integer not null default 0,
    useflag integer not null default 0
);
create index idx_aa_chargetype_name on aa_chargetype (name);

create table aa_invoice (
    invoiceid integer primary key,
    name text collate nocase,
    namecode text collate nocase,
    defaultflag integer not null default 0,
    useflag integer not null default 0
);
create index idx_aa_invoice_name on aa_invoice (name);

create table aa_chargeitem (
    chargeitemid integer primary key,
    name text collate nocase,
    namecode text collate nocase,
    typeflag integer not null default 0,
    defaultflag integer not null default 0,
    useflag integer not null default 0
);
create index idx_aa_chargeitem_name on aa_chargeitem (typeflag, name);

-- ---------------------------------------------------------------------------
-- Bills. billstate: 0 pending, 1 audited, 2 voided. The digit columns f1 ... qy1 hold one
-- digit each of an amount (分 角 元 十 百 千 万 十万 百万 千万 亿 十亿 百亿 千亿), cnamt
-- the amount in Chinese capital money words.

-- Sale bill (业务单) header.
create table ss_sale (
    saleid integer primary key,
    billcode text collate nocase,
    billsource integer default 0,
    billdate date text,
    op_name text collate nocase,
    billtype integer default 0,
    companyid integer,
    linkman text collate nocase,
    phone text,
    adr text,
    jhfs_name text collate nocase,
    jhfs_date date text,
    ywy_name text collate nocase,
    department_name text collate nocase,
    sjy_name text collate nocase,
    skfs_name text collate nocase,
    m_remark text,
    totalqty real default 0,
    totalmarea real default 0,
    totaltaxamt real default 0,
    totalamt real default 0,
    totalcostamt real default 0,
    totalprofit real default 0,
    discamt real default 0,
    factamt real default 0,
    payamt real default 0,
    balance real default 0,
    cnamt text,
    f1 text, j1 text, y1 text, s1 text, b1 text, q1 text, w1 text,
    sw1 text, bw1 text, qw1 text, yy1 text, sy1 text, by1 text, qy1 text,
    billstate integer not null default 0,
    sh_name text collate nocase default '',
    shdate datetime text,
    zf_name text collate nocase default '',
    zfdate datetime text,
    printqty integer not null default 0
);
create index idx_ss_sale_billcode on ss_sale (billcode);
create index idx_ss_sale_billdate on ss_sale (billdate);
create index idx_ss_sale_companyid on ss_sale (companyid);
create index idx_ss_sale_billstate on ss_sale (billstate);

-- Sale bill line.
create table ss_saledetail (
    saledetailid integer primary key,
    saleid integer not null,
    goodsid integer,
    tablecode text collate nocase,
    name text collate nocase,
    goodsmodal text collate nocase,
    unitid integer,
    texture_name text collate nocase,
    craftwork_name text collate nocase,
    bind_name text collate nocase,
    parea_name text collate nocase,
    brand_name text collate nocase,
    color_name text collate nocase,
    workcontent text,
    qty real default 0,
    price real default 0,
    disc real default 1,
    newprice real default 0,
    taxrate real default 0,
    taxamt real default 0,
    amt real default 0,
    costprice real default 0,
    costamt real default 0,
    profit real default 0,
    d_width real default 0,
    d_height real default 0,
    d_marea real default 0,
    t_marea real default 0,
    d_remark text,
    myprocessflag integer not null default 0,
    ot_flag integer not null default 0,
    suserdef1 text,
    suserdef2 text,
    suserdef3 text,
    suserdef4 text,
    suserdef5 text,
    suserdef6 text,
    f1 text, j1 text, y1 text, s1 text, b1 text, q1 text, w1 text,
    sw1 text, bw1 text, qw1 text, yy1 text, sy1 text, by1 text, qy1 text
);
create index idx_ss_saledetail_saleid on ss_saledetail (saleid);
create index idx_ss_saledetail_goodsid on ss_saledetail (goodsid);
create index idx_ss_saledetail_tablecode on ss_saledetail (tablecode);

-- Outsourcing order (外协单) header: companyid is the supplier.
create table ot_out (
    outid integer primary key,
    billcode text collate nocase,
    billsource integer default 0,
    billdate date text,
    op_name text collate nocase,
    billtype integer default 0,
    companyid integer,
    linkman text collate nocase,
    phone text,
    adr text,
    jhfs_name text collate nocase,
    jhfs_date date text,
    ywy_name text collate nocase,
    department_name text collate nocase,
    skfs_name text collate nocase,
    m_remark text,
    totalqty real default 0,
    totalmarea real default 0,
    totaltaxamt real default 0,
    totalamt real default 0,
    discamt real default 0,
    factamt real default 0,
    payamt real default 0,
    balance real default 0,
    cnamt text,
    f1 text, j1 text, y1 text, s1 text, b1 text, q1 text, w1 text,
    sw1 text, bw1 text, qw1 text, yy1 text, sy1 text, by1 text, qy1 text,
    billstate integer not null default 0,
    sh_name text collate nocase default '',
    shdate datetime text,
    zf_name text collate nocase default '',
    zfdate datetime text,
    printqty integer not null default 0
);
create index idx_ot_out_billcode on ot_out (billcode);
create index idx_ot_out_billdate on ot_out (billdate);
create index idx_ot_out_companyid on ot_out (companyid);
create index idx_ot_out_billstate on ot_out (billstate);

-- Outsourcing order line; referbilltype 1 = made from the sale line referbillid.
create table ot_outdetail (
    outdetailid integer primary key,
    outid integer not null,
    goodsid integer,
    tablecode text collate nocase,
    name text collate nocase,
    goodsmodal text collate nocase,
    unitid integer,
    texture_name text collate nocase,
    craftwork_name text collate nocase,
    bind_name text collate nocase,
    parea_name text collate nocase,
    brand_name text collate nocase,
    color_name text collate nocase,
    workcontent text,
    qty real default 0,
    price real default 0,
    disc real default 1,
    newprice real default 0,
    taxrate real default 0,
    taxamt real default 0,
    amt real default 0,
    d_width real default 0,
    d_height real default 0,
    d_marea real default 0,
    t_marea real default 0,
    d_remark text,
    suserdef1 text,
    suserdef2 text,
    suserdef3 text,
    suserdef4 text,
    suserdef5 text,
    suserdef6 text,
    f1 text, j1 text, y1 text, s1 text, b1 text, q1 text, w1 text,
    sw1 text, bw1 text, qw1 text, yy1 text, sy1 text, by1 text, qy1 text,
    referbilltype integer default 0,
    referbillid integer,
    referbillcode text collate nocase
);
create index idx_ot_outdetail_outid on ot_outdetail (outid);
create index idx_ot_outdetail_referbillid on ot_outdetail (referbillid);
create index idx_ot_outdetail_goodsid on ot_outdetail (goodsid);

-- Receipt or payment (billtype 0 received, 1 paid). referbilltype: 0 income voucher,
-- 1 expense voucher, 2 against the sale bill referbillid, 3 against the outsourcing order.
create table ac_charge (
    chargeid integer primary key,
    billcode text collate nocase,
    billsource integer default 0,
    billdate date text,
    op_name text collate nocase,
    billtype integer not null default 0,
    referbilltype integer not null default 0,
    referbillid integer,
    referbillcode text collate nocase,
    companyid integer,
    linkman text collate nocase,
    phone text,
    adr text,
    jskm_name text collate nocase,
    skr_name text collate nocase,
    skfs_name text collate nocase,
    fplb_name text collate nocase,
    fplb_no text collate nocase,
    m_remark text,
    s_amt real default 0,
    f_amt real default 0,
    cnamt text,
    f1 text, j1 text, y1 text, s1 text, b1 text, q1 text, w1 text,
    sw1 text, bw1 text, qw1 text, yy1 text, sy1 text, by1 text, qy1 text,
    billstate integer not null default 0,
    sh_name text collate nocase default '',
    shdate datetime text,
    printqty integer not null default 0
);
create index idx_ac_charge_billcode on ac_charge (billcode);
create index idx_ac_charge_billdate on ac_charge (billdate);
create index idx_ac_charge_companyid on ac_charge (companyid);
create index idx_ac_charge_billstate on ac_charge (billstate);
create index idx_ac_charge_referbillid on ac_charge (referbillid, referbilltype);
