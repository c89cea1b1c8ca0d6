#pragma once
// The small bill the report drivers prepare their templates against: a header of one row and
// three lines, under the data set names the bill templates use.
#include "platform/report/ReportEngine.h"

namespace fuzzsupport {

struct SmallBill {
    SmallBill()
    {
        header.addField(QStringLiteral("单据编号"), vdb::FieldType::Text);
        header.addField(QStringLiteral("实际金额"), vdb::FieldType::Number);
        header.appendRaw({QStringLiteral("XS-1"), 12.5});
        lines.addField(QStringLiteral("名称"), vdb::FieldType::Text);
        lines.addField(QStringLiteral("金额"), vdb::FieldType::Number);
        for (int i = 0; i < 3; ++i)
            lines.appendRaw({QStringLiteral("写真%1").arg(i), 10.0 * i});
        sources.set(QStringLiteral("frxDBDataset1"), &header);
        sources.set(QStringLiteral("frxDBDataset2"), &lines);
    }
    SmallBill(const SmallBill &) = delete;
    SmallBill &operator=(const SmallBill &) = delete;

    vdb::MemTable header, lines;
    vrep::DataSources sources;
};

} // namespace fuzzsupport
