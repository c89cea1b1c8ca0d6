#pragma once
// The five figures of the welcome page's reminder box and the page made from its template.

#include <QString>

struct WelcomeFigures {
    double dWarnReceivable = 0;    // total receivables of all partners
    double dWarnPayable = 0;       // total payables of all partners
    int iWarnTodayCount = 0;       // today's audited sale bills
    double dWarnTodayAmount = 0;   // their amount due
    double dWarnTodayReceipt = 0;  // today's audited receipts against sale bills
};

// Runs the four figure queries; false when one of them failed (the figures are then not
// all known and no page is made).
bool LoadWelcomeFigures(WelcomeFigures *figures);
// The default decimal text of a number: up to 15 significant digits, no thousands separators
// ("0", "1250", "1250.5").
QString WelcomeNumberText(double value);
// The template with $xt_warn1$ .. $xt_warn5$ replaced by the bracketed figures.
QString FillWelcomeTemplate(const QString &templ, const WelcomeFigures &figures);
