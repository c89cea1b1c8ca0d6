#pragma once
// The shared look of every data grid: eight styles (content, even and odd rows, headers,
// selection, footer, group rows, group summaries). Each style sets only what it names;
// anything it leaves unset comes from the grid's defaults.

#include <QColor>
#include <QFont>
#include <optional>

namespace vgrid {

struct GridStyle {
    std::optional<QFont> font;
    std::optional<QColor> background;
    std::optional<QColor> textColor;
};

struct GridStyles {
    GridStyle content;        // Style_Content: every data cell
    GridStyle contentEven;    // Style_ContentEven: rows 0, 2, 4 ... (replaces content where set)
    GridStyle contentOdd;     // Style_ContentOdd: rows 1, 3, 5 ...
    GridStyle header;         // Style_Header: column headers and the indicator header
    GridStyle selection;      // Style_Selection: selected (ticked) rows and the focused row
    GridStyle footer;         // Style_Footer: the footer row
    GridStyle group;          // Style_Group: group rows
    GridStyle groupSummary;   // Style_GroupSummary: group footer rows ("小计")

    // The program's standard set: font Tahoma 12 px (CJK text falls back to the installed
    // Chinese font); content: info-tip background; even rows: font only; odd rows: info-tip
    // background; header: window text; selection: yellow, bold, maroon; footer: window
    // background, bold, red; group: window background, bold, blue; group summary: #FFFF80
    // background, bold, fuchsia.
    static GridStyles standard();
};

} // namespace vgrid
