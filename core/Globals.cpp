/*
 * Defines the process-wide globals declared in Globals.h with their start-up values, plus helpers
 * that build paths in the program folder and read or write its settings file. InitGlobals resets
 * the run constants and login flags, fills the wait texts, join texts and the three
 * connection-definition names, and stores the cleaned program folder in sAppPath. Every path
 * helper goes through AppFile, which reads sAppPath, so InitGlobals must run first. The settings
 * helpers all start from ProgramIniPath: the unreadable checks guard every read and write, and
 * SetAsideOversizeProgramIni renames a bad file so later reads find none.
 */
#include "Globals.h"
#include "TextUtils.h"

#include "platform/picture/PictureRule.h"
#include "platform/db/FileSafety.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

// These initializers match the values InitGlobals writes again, so code that runs before
// InitGlobals already sees the same run constants.
double dSoftVer = 6.3;
int iBuildNo = 2021072301;
int iAppDbVer = 4;
int iVerS = 1;
int iPageSize = 30;

bool bLoginOK = false;
bool bLoginFirstShow = true;
bool bUserInfoFirstShow = true;
double dCurDisc = 1.0;
int iCurUsePrice = 0;

QString sWaitLoad, sWaitSave, sWaitDel, sWaitGridCfg, sWaitBackup, sNoDataText;
QString sConDefData, sConDefGrid, sConDefUpdate;
QString sSoftTitle;
QString sAppPath;

QString sFromGoods, sFldGoods;
QString sFromGoodsCPrice, sFldGoodsCPrice;
QString sFromGoodsPPrice, sFldGoodsPPrice;
QString sFromCustomer, sFldCustomer;
QString sFromProvider, sFldProvider;
QString sFromSaleDetail, sFldSaleDetail;
QString sFromSale, sFldSale;
QString sFromCharge, sFldCharge;
QString sFromOutDetail, sFldOutDetail;
QString sFromOut, sFldOut;

QString sOperName, sOperRole, sOperRights;
int iOperStaffId = 0;
QString sOperDept;
int iIdleMin = 0;
bool bPrintPreview = false;
bool bDefaultPrint = false;

QString sSoftName;
bool bAmtMinus = false;
QString sAmtUnit;
int iAmtPoint = 2;
int iMAreaPoint = 2;
bool bPrintFixed = false;
bool bRepeatPrint = false;
bool bLower2Upper = false;
bool bEditBillCode = false;
bool bEditBillDate = false;
double dTaxRate = 0.0;
QString sCompanyName;

QString sDefDeliveryType, sDefChargeType, sDefInvoice, sDefReceiptItem, sDefPaymentItem;
QString sDefPayee, sDefPayer, sDefDesigner;

int iNewBillKind = 0;
int iDueBillKind = 0;
int iStatementKind = 0;
int iPartnerTotalKind = 0;
int iStaffStatKind = 0;
int CopySaleIdMaster = 0;
int CopySaleIdDetail = 0;

int iMainClientWidth = 1024;
int iMainClientHeight = 700;

// Each thread gets its own pair, starting at 0, and sees only the counts its own last query set.
thread_local int iRecCount = 0;
thread_local int iPageCount = 0;

// Fixed notation with one decimal: 6.3 gives "6.3" and 6 gives "6.0". This text ends the data file
// names and the connection-definition names, so both follow dSoftVer together.
QString FormatVersion(double v)
{
    return QString::number(v, 'f', 1);
}

void InitGlobals(const QString &appPath)
{
    dSoftVer = 6.3;
    iVerS = 1;
    iAppDbVer = 4;
    iBuildNo = 2021072301;
    iPageSize = 30;
    bLoginOK = false;
    bUserInfoFirstShow = true;
    bLoginFirstShow = true;
    dCurDisc = 1.0;
    iCurUsePrice = 0;

    // One GUID shared by all three names, so each start gets names no earlier run used. The names
    // differ only in their middle part, e.g. <guid>_Pool_Clt_DBName_6.3.
    const QString guid = NewGuidText();
    sWaitLoad = QStringLiteral("正在加载数据，请稍候......");
    sWaitSave = QStringLiteral("正在保存数据，请稍候......");
    sWaitDel = QStringLiteral("正在删除数据，请稍候......");
    sWaitGridCfg = QStringLiteral("正在配置表格，请稍候......");
    sNoDataText = QStringLiteral("提示：当前没有可显示的数据！");
    const QString ver = FormatVersion(dSoftVer);
    sConDefData = guid + QStringLiteral("_Pool_Clt_DBName_") + ver;
    sConDefGrid = guid + QStringLiteral("_Pool_Clt_GridCfg_") + ver;
    sConDefUpdate = guid + QStringLiteral("_Pool_Clt_UpdateCfg_") + ver;
    sWaitBackup = QStringLiteral("正在备份数据，请稍候......");

    sSoftTitle = QStringLiteral("栖墨广告公司记账软件");
    // Each sFrom text is a from-clause whose aliases a, b and c are used by the matching sFld
    // column list. Joined names come back as by_ columns.
    sFromGoods = QStringLiteral("((aa_goods a left join aa_goodstype b on a.goodstypeid=b.goodstypeid) left join aa_unit c on a.unitid=c.unitid)");
    sFldGoods = QStringLiteral("a.*,b.name as by_goodstype,c.name as by_goodsunit,c.calcformula as by_calcformula");
    sFromGoodsCPrice = QStringLiteral("(aa_goodscprice a left join aa_company b on a.companyid=b.companyid)");
    sFldGoodsCPrice = QStringLiteral("a.*,b.name as by_companyname");
    sFromGoodsPPrice = QStringLiteral("(aa_goodspprice a left join aa_company b on a.companyid=b.companyid)");
    sFldGoodsPPrice = QStringLiteral("a.*,b.name as by_companyname");
    sFromCustomer = QStringLiteral("(aa_company a left join aa_customertype b on a.customertypeid=b.customertypeid)");
    sFldCustomer = QStringLiteral("a.*,b.name as by_customertype");
    sFromProvider = QStringLiteral("(aa_company a left join aa_providertype b on a.providertypeid=b.providertypeid)");
    sFldProvider = QStringLiteral("a.*,b.name as by_providertype");
    sFromSaleDetail = QStringLiteral("(ss_saledetail a left join aa_unit c on a.unitid=c.unitid)");
    sFldSaleDetail = QStringLiteral("a.*,") + QStringLiteral("c.name as by_goodsunit,c.calcformula as by_calcformula");
    sFromSale = QStringLiteral("(ss_sale a left join aa_company b on a.companyid=b.companyid)");
    sFldSale = QStringLiteral("a.*,b.name as by_companyname,b.disc as by_disc,b.useprice as by_useprice");
    sFromCharge = QStringLiteral("(ac_charge a left join aa_company b on a.companyid=b.companyid)");
    sFldCharge = QStringLiteral("a.*,b.name as by_companyname");
    sFromOutDetail = QStringLiteral("(ot_outdetail a left join aa_unit c on a.unitid=c.unitid)");
    sFldOutDetail = QStringLiteral("a.*,") + QStringLiteral("c.name as by_goodsunit,c.calcformula as by_calcformula");
    sFromOut = QStringLiteral("(ot_out a left join aa_company b on a.companyid=b.companyid)");
    sFldOut = QStringLiteral("a.*,b.name as by_companyname");

    // Trailing separators are chopped down to a single remaining character, so "C:/App/" becomes
    // "C:/App" while a root "/" is kept.
    QString p = QDir::cleanPath(appPath);
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    sAppPath = p;
    // A template may take its pictures from its own folder or from the program's Print folder.
    vpic::setProgramPictureFolder(sAppPath + QStringLiteral("/Print"));
}

// Only the operator state is cleared. The system settings and mode globals keep their values.
void ClearOperatorState()
{
    sOperName.clear();
    sOperRole.clear();
    sOperRights.clear();
    iOperStaffId = 0;
    sOperDept.clear();
    iIdleMin = 0;
    bPrintPreview = false;
    bDefaultPrint = false;
}

// Backslashes become slashes and leading slashes are dropped, so "\Template\a.xls" gives sAppPath
// + "/Template/a.xls" with exactly one separator.
QString AppFile(const QString &name)
{
    QString n = name;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (n.startsWith(QLatin1Char('/')))
        n.remove(0, 1);
    return sAppPath + QLatin1Char('/') + n;
}

// The version is part of each name: with dSoftVer at 6.3 this is TP_datacfg6.3.mdb.
QString DataFilePath() { return AppFile(QStringLiteral("TP_datacfg") + FormatVersion(dSoftVer) + QStringLiteral(".mdb")); }
QString GridFilePath() { return AppFile(QStringLiteral("TP_gridcfg") + FormatVersion(dSoftVer) + QStringLiteral(".mdb")); }
QString UpdateFilePath() { return AppFile(QStringLiteral("TP_updatecfg") + FormatVersion(dSoftVer) + QStringLiteral(".mdb")); }

QString DefaultDbKey()
{
    return QStringLiteral("mizoral");
}

QString ProgramIniPath()
{
    return AppFile(QStringLiteral("VEL63Clt.ini"));
}

// exists() is tested first, so a missing file never counts as too large.
bool ProgramIniTooLarge()
{
    const QFileInfo fi(ProgramIniPath());
    return fi.exists() && fi.size() > kMaxProgramIniBytes;
}

bool ProgramIniNotAFile()
{
    // A missing path is not "not a file": only something that exists and fails vdb::isRegularFile
    // counts.
    return QFileInfo::exists(ProgramIniPath()) && !vdb::isRegularFile(ProgramIniPath());
}

bool ProgramIniUnreadable()
{
    return ProgramIniNotAFile() || ProgramIniTooLarge();
}

// Empty when the file is neither kind. notAFile picks both the suffix and the message. The size is
// read before the rename, and the new name is added to the message only when the rename worked.
// The timestamp has one-second resolution.
QString SetAsideOversizeProgramIni()
{
    const QString ini = ProgramIniPath();
    const bool notAFile = ProgramIniNotAFile();
    if (!notAFile && !ProgramIniTooLarge())
        return QString();
    const qint64 size = QFileInfo(ini).size();
    const QString aside = ini + QLatin1Char('.') + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"))
                          + (notAFile ? QStringLiteral(".notafile") : QStringLiteral(".toolarge"));
    const bool moved = QFile::rename(ini, aside);
    QString text = notAFile ? QStringLiteral("设置文件不是普通文件，没有读取：\r\n%1\r\n本次按默认设置运行。")
                                  .arg(QDir::toNativeSeparators(ini))
                            : QStringLiteral("设置文件过大（%1 字节），没有读取：\r\n%2\r\n本次按默认设置运行。")
                                  .arg(size)
                                  .arg(QDir::toNativeSeparators(ini));
    if (moved)
        text += QStringLiteral("\r\n原文件已改名为：\r\n%1").arg(QDir::toNativeSeparators(aside));
    return text;
}

// An unreadable file gives the same empty text as a missing key. Each call opens a new QSettings,
// so the file is read again every time.
QString ProgramIniValue(const QString &key)
{
    const QString ini = ProgramIniPath();
    if (!QFileInfo::exists(ini) || ProgramIniUnreadable())
        return QString();
    QSettings s(ini, QSettings::IniFormat);
    return s.value(key).toString();
}

// A missing file is created before QSettings writes to it. Success needs both a clean status after
// sync and the value reading back through ProgramIniValue, which reads the file again.
bool SetProgramIniValue(const QString &key, const QString &value)
{
    const QString ini = ProgramIniPath();
    if (ProgramIniUnreadable())
        return false;
    if (!QFileInfo::exists(ini))
        vdb::createPrivateFile(ini);
    QSettings s(ini, QSettings::IniFormat);
    s.setValue(key, value);
    s.sync();
    return s.status() == QSettings::NoError && ProgramIniValue(key) == value;
}

// A missing or empty dbkey falls back to DefaultDbKey, so writing an empty value brings back the
// default.
QString DbKey()
{
    const QString k = ProgramIniValue(QStringLiteral("dbkey"));
    return k.isEmpty() ? DefaultDbKey() : k;
}
