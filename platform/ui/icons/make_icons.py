#!/usr/bin/env python3
"""Writes the ribbon icons of the program: one SVG per command, a coloured rounded tile with
a white pictogram. Run it after changing a pictogram; the SVGs are committed."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))

# Colours of the tiles by family.
BLUE, TEAL, GREEN, ORANGE, RED, PURPLE, INDIGO, SLATE, AMBER, PINK = (
    "#2f7bd8", "#169c9c", "#3a9d48", "#e8872a", "#d8443a", "#8a4fc7", "#4c5fc9", "#5b6b7f", "#d6a11c", "#cf4f8e")

S = 'fill="none" stroke="#fff" stroke-width="3" stroke-linecap="round" stroke-linejoin="round"'
F = 'fill="#fff"'

P = {
 "book": f'<path {S} d="M12 12h10a4 4 0 0 1 4 4v20a3 3 0 0 0-3-3H12z"/><path {S} d="M36 12h-10a4 4 0 0 0-4 4v20a3 3 0 0 1 3-3h11z"/>',
 "ruler": f'<path {S} d="M9 30l21-21 9 9-21 21z"/><path {S} d="M16 23l3 3M21 18l4 4M26 13l3 3"/>',
 "sitemap": f'<rect x="19" y="9" width="10" height="8" rx="1.5" {F}/><rect x="8" y="31" width="10" height="8" rx="1.5" {F}/><rect x="30" y="31" width="10" height="8" rx="1.5" {F}/><path {S} d="M24 17v7M13 31v-7h22v7"/>',
 "people": f'<circle cx="18" cy="17" r="5" {F}/><path {F} d="M8 37c0-7 4.5-11 10-11s10 4 10 11z"/><circle cx="31" cy="16" r="4" {F} opacity=".8"/><path {F} opacity=".8" d="M29 24.5c1-.3 1.5-.5 2-.5 5 0 9 3.5 9 10h-9.5c-.3-3.5-.8-6.5-1.5-9.5z"/>',
 "tree": f'<rect x="9" y="9" width="12" height="9" rx="1.5" {F}/><rect x="27" y="22" width="12" height="8" rx="1.5" {F}/><rect x="27" y="33" width="12" height="8" rx="1.5" {F}/><path {S} d="M15 18v19h12M15 26h12"/>',
 "box": f'<path {S} d="M24 8l14 7v18l-14 7-14-7V15z"/><path {S} d="M10 15l14 7 14-7M24 22v18"/>',
 "import": f'<path {S} d="M24 8v19M16 20l8 8 8-8"/><path {S} d="M10 28v9h28v-9"/>',
 "customer": f'<rect x="8" y="11" width="32" height="26" rx="3" {S}/><circle cx="18" cy="21" r="4" {F}/><path {F} d="M11 33c0-4.5 3-7 7-7s7 2.5 7 7z"/><path {S} d="M29 20h6M29 26h6"/>',
 "truck": f'<path {S} d="M6 14h21v18H6zM27 20h8l6 6v6H27z"/><circle cx="14" cy="34" r="3.5" fill="#fff" stroke="none"/><circle cx="34" cy="34" r="3.5" fill="#fff" stroke="none"/>',
 "power": f'<path {S} d="M17 14a13 13 0 1 0 14 0"/><path {S} d="M24 8v15"/>',
 "docplus": f'<path {S} d="M13 8h15l8 8v24H13z"/><path {S} d="M28 8v8h8M24 22v12M18 28h12"/>',
 "docsearch": f'<path {S} d="M33 21V16l-8-8H12v32h11"/><circle cx="31" cy="31" r="6" {S}/><path {S} d="M35.5 35.5L40 40"/>',
 "coinin": f'<circle cx="22" cy="26" r="12" {S}/><path {S} d="M17 21l5 5 5-5M22 26v7M18 29h8"/><path {S} d="M36 6v10M32 12l4 4 4-4"/>',
 "coinout": f'<circle cx="22" cy="26" r="12" {S}/><path {S} d="M17 21l5 5 5-5M22 26v7M18 29h8"/><path {S} d="M36 16V6M32 10l4-4 4 4"/>',
 "docin": f'<path {S} d="M12 8h17l7 7v25H12z"/><path {S} d="M18 20h12M18 26h12M18 32h7"/><circle cx="35" cy="35" r="7" fill="#fff" stroke="none"/><path fill="none" stroke="currentColor" stroke-width="2.5" stroke-linecap="round" d="M35 31v8M31 35h8"/>',
 "docout": f'<path {S} d="M12 8h17l7 7v25H12z"/><path {S} d="M18 20h12M18 26h12M18 32h7"/><circle cx="35" cy="35" r="7" fill="#fff" stroke="none"/><path fill="none" stroke="currentColor" stroke-width="2.5" stroke-linecap="round" d="M31 35h8"/>',
 "listsearch": f'<path {S} d="M9 12h22M9 20h16M9 28h10M9 36h10"/><circle cx="31" cy="30" r="6" {S}/><path {S} d="M35.5 34.5L40 39"/>',
 "bars": f'<path {S} d="M8 40h32"/><rect x="11" y="24" width="6" height="13" rx="1" {F}/><rect x="21" y="15" width="6" height="22" rx="1" {F}/><rect x="31" y="9" width="6" height="28" rx="1" {F}/>',
 "pie": f'<path {F} d="M22 10v16h16A16 16 0 1 1 22 10z" opacity=".9"/><path {F} d="M26 6a16 16 0 0 1 16 16H26z"/>',
 "staffchart": f'<circle cx="17" cy="15" r="5" {F}/><path {F} d="M7 34c0-7 4.5-11 10-11s10 4 10 11z"/><rect x="30" y="27" width="4" height="11" rx="1" {F}/><rect x="36" y="20" width="4" height="18" rx="1" {F}/><path {S} d="M7 40h34"/>',
 "line": f'<path {S} d="M8 40h32M8 40V8"/><path {S} d="M13 32l8-9 6 5 10-13"/>',
 "calendar": f'<rect x="9" y="11" width="30" height="28" rx="3" {S}/><path {S} d="M9 19h30M17 7v8M31 7v8"/><rect x="14" y="24" width="5" height="4" {F}/><rect x="22" y="24" width="5" height="4" {F}/><rect x="30" y="24" width="5" height="4" {F}/><rect x="14" y="31" width="5" height="4" {F}/><rect x="22" y="31" width="5" height="4" {F}/>',
 "usergear": f'<circle cx="19" cy="16" r="6" {F}/><path {F} d="M7 38c0-8 5-12 12-12 3 0 5.5.7 7.5 2.2A10 10 0 0 0 25 38z"/><circle cx="35" cy="33" r="4" {S}/><path {S} d="M35 25v3M35 38v3M27 33h3M40 33h3"/>',
 "printer": f'<path {S} d="M15 18V8h18v10"/><rect x="8" y="18" width="32" height="14" rx="3" {S}/><path {S} d="M15 27h18v13H15z"/>',
 "dbdown": f'<ellipse cx="21" cy="12" rx="12" ry="4.5" {S}/><path {S} d="M9 12v20c0 2.5 5.5 4.5 12 4.5M33 12v8"/><path {S} d="M9 22c0 2.5 5.5 4.5 12 4.5"/><path {S} d="M36 25v14M31 34l5 5 5-5"/>',
 "dbup": f'<ellipse cx="21" cy="12" rx="12" ry="4.5" {S}/><path {S} d="M9 12v20c0 2.5 5.5 4.5 12 4.5M33 12v8"/><path {S} d="M9 22c0 2.5 5.5 4.5 12 4.5"/><path {S} d="M36 39V25M31 30l5-5 5 5"/>',
 "compress": f'<path {S} d="M24 6v12M18 13l6 6 6-6M24 42V30M18 35l6-6 6 6M8 24h32"/>',
 "key": f'<circle cx="16" cy="30" r="8" {S}/><path {S} d="M22 24l16-16M32 14l5 5M28 18l4 4"/>',
 "pinyin": f'<path {S} d="M9 38l8-26h2l8 26M12 29h12"/><path {S} d="M31 16h9M35.5 16v22"/>',
 "clock": f'<circle cx="24" cy="24" r="15" {S}/><path {S} d="M24 15v9l6 4"/>',
 "folder": f'<path {S} d="M7 14a3 3 0 0 1 3-3h9l4 4h15a3 3 0 0 1 3 3v17a3 3 0 0 1-3 3H10a3 3 0 0 1-3-3z"/><path {S} d="M7 20h34"/>',
 "errlog": f'<path {S} d="M12 8h17l7 7v25H12z"/><path {S} d="M24 17v11"/><circle cx="24" cy="33.5" r="2" {F}/>',
 "calc": f'<rect x="11" y="7" width="26" height="34" rx="3" {S}/><rect x="16" y="12" width="16" height="7" rx="1" {F}/><circle cx="18" cy="26" r="2" {F}/><circle cx="24" cy="26" r="2" {F}/><circle cx="30" cy="26" r="2" {F}/><circle cx="18" cy="33" r="2" {F}/><circle cx="24" cy="33" r="2" {F}/><circle cx="30" cy="33" r="2" {F}/>',
 "cascade": f'<rect x="7" y="7" width="20" height="15" rx="2" {S}/><rect x="14" y="15" width="20" height="15" rx="2" fill="currentColor" stroke="#fff" stroke-width="3"/><rect x="21" y="23" width="20" height="16" rx="2" fill="currentColor" stroke="#fff" stroke-width="3"/>',
 "tile": f'<rect x="8" y="8" width="14" height="14" rx="2" {S}/><rect x="26" y="8" width="14" height="14" rx="2" {S}/><rect x="8" y="26" width="14" height="14" rx="2" {S}/><rect x="26" y="26" width="14" height="14" rx="2" {S}/>',
 "arrange": f'<rect x="7" y="32" width="10" height="7" rx="1.5" {F}/><rect x="19" y="32" width="10" height="7" rx="1.5" {F}/><rect x="31" y="32" width="10" height="7" rx="1.5" {F}/><path {S} d="M10 24h28M10 16h28M10 8h20"/>',
 "closeall": f'<rect x="8" y="10" width="32" height="28" rx="3" {S}/><path {S} d="M8 17h32M18 23l12 10M30 23L18 33"/>',
 "minall": f'<rect x="8" y="8" width="32" height="22" rx="3" {S}/><path {S} d="M8 15h32M12 39h10M26 39h10"/>',
 "update": f'<path {S} d="M14 34a9 9 0 0 1 0-18 12 12 0 0 1 22 2 8 8 0 0 1-1 16"/><path {S} d="M24 24v16M19 35l5 5 5-5"/>',
 "updatelog": f'<path {S} d="M12 8h17l7 7v25H12z"/><path {S} d="M18 18h8M18 24h12M18 30h12M18 36h9"/>',
 "readme": f'<path {S} d="M12 8h17l7 7v25H12z"/><path {S} d="M29 8v7h7"/><path {S} d="M20 23a4 4 0 1 1 5 3.8V29"/><circle cx="24" cy="34" r="2" {F}/>',
 "info": f'<circle cx="24" cy="24" r="15" {S}/><path {S} d="M24 22v10"/><circle cx="24" cy="16" r="2.2" {F}/>',
 "company": f'<path {S} d="M9 40V12l14-5v33M23 16h14v24M6 40h36"/><path {S} d="M14 16v0M14 22v0M14 28v0M18 16v0M18 22v0M18 28v0M29 22v0M29 28v0M33 22v0M33 28v0"/>',
 "gear": f'<circle cx="24" cy="24" r="6" {S}/><path {S} d="M24 7v5M24 36v5M7 24h5M36 24h5M12 12l3.5 3.5M32.5 32.5L36 36M12 36l3.5-3.5M32.5 15.5L36 12"/>',
 "syslog": f'<rect x="9" y="8" width="30" height="32" rx="3" {S}/><path {S} d="M15 16h18M15 23h18M15 30h11"/><circle cx="34" cy="34" r="0.5" {S}/>',
 "password": f'<rect x="7" y="16" width="34" height="18" rx="4" {S}/><circle cx="15" cy="25" r="2.3" {F}/><circle cx="22" cy="25" r="2.3" {F}/><circle cx="29" cy="25" r="2.3" {F}/><path {S} d="M34 29v0"/>',
 "switchuser": f'<circle cx="17" cy="16" r="6" {F}/><path {F} d="M6 38c0-8 5-12 11-12s11 4 11 12z"/><path {S} d="M31 15h10M37 11l4 4-4 4M41 29H31M35 25l-4 4 4 4"/>',
 "inkdrop": f'<path {F} d="M24 7c3 6 12 13 12 22a12 12 0 0 1-24 0c0-9 9-16 12-22z"/><ellipse cx="19.5" cy="30" rx="3" ry="4.5" fill="currentColor" opacity=".45"/>',
 "lock": f'<rect x="11" y="21" width="26" height="19" rx="3" {S}/><path {S} d="M16 21v-5a8 8 0 0 1 16 0v5"/><circle cx="24" cy="30" r="2.5" {F}/>',
}

ICONS = {
 # 基础数据
 "basedict": ("book", BLUE), "unit": ("ruler", TEAL), "department": ("sitemap", INDIGO),
 "staff": ("people", PURPLE), "goodstype": ("tree", AMBER), "goods": ("box", ORANGE),
 "importgoods": ("import", GREEN), "customertype": ("tree", TEAL), "customer": ("customer", BLUE),
 "importcustomer": ("import", GREEN), "providertype": ("tree", PINK), "provider": ("truck", PURPLE),
 "importprovider": ("import", GREEN), "exit": ("power", RED),
 # 业务
 "newsale": ("docplus", BLUE), "salequery": ("docsearch", TEAL), "newout": ("docplus", PURPLE),
 "outquery": ("docsearch", INDIGO),
 # 账款
 "receipt": ("coinin", GREEN), "payment": ("coinout", ORANGE), "income": ("docin", TEAL),
 "expense": ("docout", RED), "chargequery": ("listsearch", BLUE),
 # 统计
 "salestatement": ("bars", BLUE), "saletotal": ("pie", TEAL), "staffsale": ("staffchart", INDIGO),
 "outstatement": ("bars", PURPLE), "outtotal": ("pie", PINK), "staffout": ("staffchart", ORANGE),
 "chargedetail": ("line", GREEN), "monthtotal": ("calendar", AMBER),
 # 工具
 "mycfg": ("usergear", INDIGO), "printcfg": ("printer", SLATE), "backup": ("dbdown", GREEN),
 "restore": ("dbup", ORANGE), "compact": ("compress", TEAL), "refreshkey": ("key", AMBER),
 "refreshpinyin": ("pinyin", PURPLE), "refreshclock": ("clock", BLUE), "installdir": ("folder", AMBER),
 "errorlog": ("errlog", RED), "calculator": ("calc", SLATE),
 # 窗口
 "cascade": ("cascade", BLUE), "tile": ("tile", TEAL), "arrange": ("arrange", INDIGO),
 "closeall": ("closeall", RED), "minimizeall": ("minall", SLATE),
 # 帮助
 "onlineupdate": ("update", BLUE), "updatelog": ("updatelog", TEAL), "readme": ("readme", AMBER),
 "about": ("info", INDIGO),
 # 系统 menu
 "companyinfo": ("company", BLUE), "syssettings": ("gear", SLATE), "syslog": ("syslog", TEAL),
 "changepwd": ("password", AMBER), "changeop": ("switchuser", PURPLE), "lockapp": ("lock", ORANGE),
 "appexit": ("power", RED),
 # the program
 "app": ("inkdrop", BLUE),
}


def shade(hexcol, f):
    c = [int(hexcol[i:i + 2], 16) for i in (1, 3, 5)]
    if f > 0:
        c = [round(v + (255 - v) * f) for v in c]
    else:
        c = [round(v * (1 + f)) for v in c]
    return "#%02x%02x%02x" % tuple(c)


def svg(name, picto, col):
    light, dark = shade(col, 0.22), shade(col, -0.18)
    body = P[picto]
    return f'''<svg xmlns="http://www.w3.org/2000/svg" width="48" height="48" viewBox="0 0 48 48" color="{col}">
<defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="{light}"/><stop offset="1" stop-color="{dark}"/></linearGradient></defs>
<rect x="1" y="1" width="46" height="46" rx="10" fill="url(#g)"/>
<rect x="1.5" y="1.5" width="45" height="45" rx="9.5" fill="none" stroke="#000" stroke-opacity=".12"/>
{body}
</svg>
'''


def main():
    names = []
    for name, (picto, col) in sorted(ICONS.items()):
        with open(os.path.join(HERE, name + ".svg"), "w", encoding="utf-8") as f:
            f.write(svg(name, picto, col))
        names.append(name)
    with open(os.path.join(HERE, "..", "ribbon_icons.qrc"), "w", encoding="utf-8") as f:
        f.write('<RCC>\n  <qresource prefix="/vui">\n')
        for n in names:
            f.write(f'    <file>icons/{n}.svg</file>\n')
        f.write('  </qresource>\n</RCC>\n')


if __name__ == "__main__":
    main()
