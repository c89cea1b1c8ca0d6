#pragma once
// Process-wide state: run constants written once at start-up, the operator state written by
// the login, the system settings written by the main window's loading worker, and the mode
// globals a ribbon command sets before it creates the window that reads them.

#include <QString>
#include <QStringList>

// ---- run constants ----
extern double dSoftVer;       // 6.3
extern int iBuildNo;          // 2021072301
extern int iAppDbVer;         // schema version this build expects
extern int iVerS;
extern int iPageSize;         // rows per page of every paged list

// ---- start-up state ----
extern bool bLoginOK;
extern bool bLoginFirstShow;
extern bool bUserInfoFirstShow;
extern double dCurDisc;       // discount of the customer chosen last
extern int iCurUsePrice;      // price mode of that customer

// ---- texts ----
extern QString sWaitLoad;
extern QString sWaitSave;
extern QString sWaitDel;
extern QString sWaitGridCfg;
extern QString sWaitBackup;
extern QString sNoDataText;
extern QString sConDefData;
extern QString sConDefGrid;
extern QString sConDefUpdate;
extern QString sSoftTitle;
extern QString sAppPath;      // the program folder, without a trailing separator

// ---- join texts of the list windows ----
extern QString sFromGoods, sFldGoods;
extern QString sFromGoodsCPrice, sFldGoodsCPrice;
extern QString sFromGoodsPPrice, sFldGoodsPPrice;
extern QString sFromCustomer, sFldCustomer;
extern QString sFromProvider, sFldProvider;
extern QString sFromSaleDetail, sFldSaleDetail;
extern QString sFromSale, sFldSale;
extern QString sFromCharge, sFldCharge;
extern QString sFromOutDetail, sFldOutDetail;
extern QString sFromOut, sFldOut;

// ---- operator state (filled by the login) ----
extern QString sOperName;
extern QString sOperRole;     // "管理员权限" or "其他权限"
extern QString sOperRights;   // permission codes joined with "-"
extern int iOperStaffId;
extern QString sOperDept;
extern int iIdleMin;
extern bool bPrintPreview;
extern bool bDefaultPrint;

// ---- system settings (filled by the main window's loading worker) ----
extern QString sSoftName;
extern bool bAmtMinus;
extern QString sAmtUnit;
extern int iAmtPoint;
extern int iMAreaPoint;
extern bool bPrintFixed;
extern bool bRepeatPrint;
extern bool bLower2Upper;
extern bool bEditBillCode;
extern bool bEditBillDate;
extern double dTaxRate;
extern QString sCompanyName;

// ---- default dictionary values ----
extern QString sDefDeliveryType;
extern QString sDefChargeType;
extern QString sDefInvoice;
extern QString sDefReceiptItem;
extern QString sDefPaymentItem;
extern QString sDefPayee;
extern QString sDefPayer;
extern QString sDefDesigner;

// ---- mode globals set by ribbon commands ----
extern int iNewBillKind;
extern int iDueBillKind;
extern int iStatementKind;
extern int iPartnerTotalKind;
extern int iStaffStatKind;
// saleid whose header and whose lines the next new sale bill copies (set by the sale query's
// 复制单据, consumed and cleared by a new-bill sale frame).
extern int CopySaleIdMaster;
extern int CopySaleIdDetail;

// ---- main window client size, read by new MDI children ----
extern int iMainClientWidth;
extern int iMainClientHeight;

// ---- row and page counts of the last paged or ordered query ----
// Per thread: a worker reads the counts of its own last query, never another worker's.
extern thread_local int iRecCount;
extern thread_local int iPageCount;

// Fills the run constants, texts, join texts and the three connection-definition names
// (one new GUID shared by the three). appPath is the program folder.
void InitGlobals(const QString &appPath);
// Clears the operator state (before the first login every text is empty, numbers 0, flags false).
void ClearOperatorState();
// "6.3" for 6.3.
QString FormatVersion(double v);
// Full path of a program file: sAppPath + "/" + name (name may start with "/" or "\").
QString AppFile(const QString &name);
// The three data files.
QString DataFilePath();     // TP_datacfg6.3.mdb
QString GridFilePath();     // TP_gridcfg6.3.mdb
QString UpdateFilePath();   // TP_updatecfg6.3.mdb
// The settings file VEL63Clt.ini in the program folder. A few settings take a few hundred
// bytes: a file beyond kMaxProgramIniBytes is never read (QSettings would hold it whole), its
// settings count as missing.
constexpr qint64 kMaxProgramIniBytes = 1024 * 1024;
QString ProgramIniPath();
bool ProgramIniTooLarge();
// Whatever stands under the settings file's name is not a regular file (a pipe would be
// waited on for ever, a device read without end).
bool ProgramIniNotAFile();
// The settings file is not read: not a regular file, or too large.
bool ProgramIniUnreadable();
// At start, before any setting is read: a settings file beyond kMaxProgramIniBytes is renamed
// to VEL63Clt.ini.<yyyyMMddHHmmss>.toolarge (one that is not a regular file to
// ….notafile), so the defaults apply (as for a missing file, the database key too) and the
// next settings written start a new file. The message for the operator names the file (and
// the new name), or an empty text when the file is neither.
QString SetAsideOversizeProgramIni();
// A setting of VEL63Clt.ini in the program folder as written there; empty when the file or
// the setting is missing, or the file can't be read (ProgramIniUnreadable).
QString ProgramIniValue(const QString &key);
// Writes a setting of VEL63Clt.ini, creating the file private to its user when missing (a
// rewrite keeps the rights of the file it replaces); true when it reads back so. Nothing is
// written to a file that can't be read (ProgramIniUnreadable).
bool SetProgramIniValue(const QString &key, const QString &value);
// The database key: "dbkey" in VEL63Clt.ini in the program folder, else the built-in default.
QString DbKey();
QString DefaultDbKey();
