#pragma once
// Makes the receipt or payment dialog reachable from the bill queries of other folders
// (业务收款 of the sale query, 外协付款 of the outsourcing query). Called once by the main
// window, and by tests.
void RegisterChargeWindows();
