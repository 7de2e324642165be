/*
 * Holds the rules behind every edited field. fieldValueRefusal judges a value, and typedFieldValue
 * turns typed text into one through oneLineText, parseTypedDateTime and columnLimit.
 * AttachFieldValidation installs both as handlers on data fields lacking their own. itemKeyRefusal
 * and itemQuantityRefusal return messages rather than throwing. CopyDatasetByQryStr reads all
 * source rows first, maps columns once, then appends and posts each row, stopping at the first
 * refusal.
 */
#include "engine/FieldValidation.h"

#include "core/DataSet.h"
#include "core/Db.h"
#include "core/Errors.h"
#include "core/Services.h"
#include "core/Session.h"
#include "engine/DocFields.h"
#include "engine/Module.h"

#include <QtCore/QRegularExpression>
#include <cmath>
#include <vector>

namespace kv {

namespace {

// A text in single quotes, as the messages show values (embedded quotes doubled).
QString quote(const QString& text)
{
    QString t = text;
    t.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

QString numberText(double d) { return QString::number(d, 'f', QLocale::FloatingPointShortest); }

// Only null and the empty string count as empty; a string of blanks is a value and gets checked.
bool isEmptyValue(const QVariant& v) { return v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty()); }

// The largest magnitude the column itself holds, 0 when only the general input range applies.
double columnLimit(const Field& f)
{
    // Example: numeric(10,2) holds values below 10^8 in magnitude, so 99999999.99 fits and
    // 100000000 does not; numeric without precision and every other type return 0.
    switch (f.typeOid) {
    case pg::INT2OID: return 32767;
    case pg::INT4OID: return 2147483647.0;
    case pg::NUMERICOID:
        if (f.precision > 0)
            return std::pow(10.0, f.precision - f.scale);
        return 0;
    default: return 0;
    }
}

// "2026-5-4", "2026/05/04", "2026.5.4" or "20260504", with an optional time "8:30", "08:30:15"
// or "08:30:15.250".  Blanks around the separators (a half-filled mask) are ignored.
QDateTime parseTypedDateTime(QString text, bool* ok)
{
    *ok = false;
    text = text.trimmed();
    // Closes up blanks around any separator, so a half-filled "2026 - 5 - 4" becomes "2026-5-4"
    // before matching.
    text.replace(QRegularExpression(QStringLiteral("\\s*([-/.:])\\s*")), QStringLiteral("\\1"));
    static const QRegularExpression withSeparators(QStringLiteral(
        "^(\\d{4})[-/.](\\d{1,2})[-/.](\\d{1,2})(?:[ T]+(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2})(?:\\.(\\d{1,3}))?)?)?$"));
    static const QRegularExpression compact(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
    // The separated form is tried first; the compact eight-digit form takes no time part.
    QRegularExpressionMatch m = withSeparators.match(text);
    if (!m.hasMatch())
        m = compact.match(text);
    if (!m.hasMatch())
        return {};
    const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    QTime t(0, 0);
    // The compact pattern captures only three groups, and a date typed without a time leaves group
    // 4 empty; in both cases the time stays midnight.
    if (m.lastCapturedIndex() >= 4 && !m.captured(4).isEmpty()) {
        // The digits after the point are fractions of a second, so they are padded on the right:
        // ".25" becomes 250 ms, ".2" 200 ms; missing seconds read as 0.
        QString ms = m.captured(7);
        while (!ms.isEmpty() && ms.size() < 3)
            ms += QLatin1Char('0');
        t = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms.toInt());
    }
    // QDate and QTime reject impossible values such as 2026-2-30 or 25:00, which the pattern alone
    // lets through.
    if (!d.isValid() || !t.isValid())
        return {};
    *ok = true;
    return QDateTime(d, t);
}

} // namespace

QString fieldValueRefusal(const Field& f, const QVariant& v)
{
    if (isEmptyValue(v))
        return {};
    switch (f.dataType) {
    case 0: {
        const QString text = v.toString();
        // Counts code points, so a character outside the basic plane counts once, not as two
        // UTF-16 units.
        if (f.size > 0 && text.toUcs4().size() > f.size)
            return QStringLiteral("错误,此字符字段最多可以输入个") + QString::number(f.size) + QStringLiteral("字符，而你输入的是：") + QStringLiteral("\r\n")
                   + text;
        if ((f.tag & kFieldKey) && text.contains(QStringLiteral("-)")))
            return QStringLiteral("错误,\r\n此字符字段是关键字段，不可使用系统分隔符号") + quote(QStringLiteral("-)")) + QStringLiteral("，而你输入的是：")
                   + QStringLiteral("\r\n") + quote(text);
        return {};
    }
    case 1: {
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            return QStringLiteral("错误，输入数值无效，系统消息：\r\n") + QStringLiteral("“") + v.toString() + QStringLiteral("”不是有效的数值");
        if (d < -kMaxInputNumber || d > kMaxInputNumber)
            return QStringLiteral("错误!\r\n输入的数值必须在-123456789012345~123456789012345之间\r\n你输入的是:") + numberText(d);
        return {};
    }
    default: return {};
    }
}

QString oneLineText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        // Line and paragraph breaks, tabs and the other control characters: one line of text
        // keeps none of them.
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            // A run of control characters, or one after a blank, adds just one blank: "a\r\n\tb"
            // becomes "a b".
            if (!out.endsWith(QLatin1Char(' ')))
                out += QLatin1Char(' ');
            continue;
        }
        out += c;
    }
    return out.trimmed();
}

TypedValue typedFieldValue(const DataSet& ds, int field, const QString& text)
{
    const Field& f = ds.fieldAt(field);
    switch (f.dataType) {
    // Text fields become one line; memo and the other types fall to the default and keep the text
    // unchanged.
    case 0: return {oneLineText(text), {}};
    case 1: {
        const QString t = text.trimmed();
        if (t.isEmpty())
            return {};
        QVariant v;
        try {
            // The data set's own conversion decides whether the text is a number; its refusal text
            // is wrapped in the invalid-number message.
            v = ds.coerce(field, t);
        } catch (const Refusal& e) {
            return {{}, QStringLiteral("错误，输入数值无效，系统消息：\r\n") + e.message()};
        }
        // The column's own range first: an integer column would wrap a larger value, a numeric
        // one would refuse it at the save.
        const double d = t.toDouble();
        // A numeric column's limit is exclusive and an integer column's inclusive: in int2 32767
        // passes and 32768 is refused; in numeric(5,2) 999.99 passes and 1000 is refused.
        if (const double limit = columnLimit(f); limit > 0 && (f.typeOid == pg::NUMERICOID ? std::fabs(d) >= limit : std::fabs(d) > limit))
            return {{},
                    QStringLiteral("错误!\r\n输入的数值超出范围，系统消息:\r\n") + f.label() + QStringLiteral("的值") + t + QStringLiteral("超出了字段允许的范围(")
                        + (f.typeOid == pg::NUMERICOID ? QStringLiteral("绝对值小于") + numberText(limit) : QStringLiteral("绝对值不大于") + numberText(limit))
                        + QStringLiteral(")")};
        return {v, {}};
    }
    case 2: {
        static const QRegularExpression digit(QStringLiteral("[0-9]"));
        // An empty date mask such as "    -  -  " has no digit and means null rather than an
        // error.
        if (!text.contains(digit))
            return {};
        bool ok = false;
        const QDateTime dt = parseTypedDateTime(text, &ok);
        if (!ok)
            return {{}, QStringLiteral("错误，输入日期时间无效，系统消息：\r\n") + QStringLiteral("“") + text.trimmed() + QStringLiteral("”不是有效的日期时间")};
        if (f.store == pg::Store::Date)
            return {dt.date(), {}};
        return {dt, {}};
    }
    default: return {text, {}};
    }
}

void AttachFieldValidation(Session& s, DataSet& ds)
{
    for (int i = 0; i < ds.fieldCount(); ++i) {
        Field& f = ds.fieldAt(i);
        if (f.kind != FieldKind::Data)
            continue;
        if (!f.onValidate)
            f.onValidate = [&s](FieldRef ref, const QVariant& v) {
                const QString why = fieldValueRefusal(ref.field(), v);
                if (!why.isEmpty())
                    refuse(s, why);
                if (ref.field().dataType == 2 && !isEmptyValue(v))
                    CheckInputDate(s, v.typeId() == QMetaType::QDate ? v.toDate().startOfDay() : v.toDateTime());
            };
        if (!f.onSetText)
            f.onSetText = [&s](FieldRef ref, const QString& text) {
                DataSet& d = ref.dataSet();
                const TypedValue typed = typedFieldValue(d, ref.index(), text);
                // The refusal comes before setValue, so a refused text never reaches the field.
                if (!typed.refusal.isEmpty())
                    refuse(s, typed.refusal);
                d.setValue(ref.index(), typed.value);
            };
    }
}

QString itemKeyRefusal(const DataSet& items, const QString& keyField, const QString& keyDescription)
{
    const int key = items.findField(keyField);
    if (key < 0 || items.row() < 0)
        return {};
    const QVariant value = items.value(key);
    const QString text = value.toString();
    const QStringView mine = QStringView(text).trimmed();
    // A null or blank key asks for a value before any duplicate search.
    if (value.isNull() || mine.isEmpty())
        return QStringLiteral("请输入") + keyDescription + QStringLiteral("或删除空行..");
    const int sn = items.findField(QStringLiteral("Sn"));
    const int current = items.row();
    for (int r = 0; r < items.recordCount(); ++r) {
        if (r == current)
            continue;
        const QVariant other = items.rowValue(r, key);
        if (other.isNull())
            continue;
        const QString otherText = other.toString();
        const QStringView theirs = QStringView(otherText).trimmed();
        // The length test is a cheap rejection before the case-insensitive compare; " AB" and "ab"
        // match after trimming.
        if (theirs.size() != mine.size() || theirs.compare(mine, Qt::CaseInsensitive) != 0)
            continue;
        // The clash is reported by the other row's Sn value when the items have that column, else
        // by its 1-based position.
        const QString where = sn >= 0 ? items.rowValue(r, sn).toString() : QString::number(r + 1);
        return QStringLiteral("此") + keyDescription + QStringLiteral("在第") + where + QStringLiteral("行已经输入...");
    }
    return {};
}

QString itemQuantityRefusal(const ModuleRecord& m, const DataSet& items)
{
    auto valueOf = [&](const char* name) {
        const int f = items.findField(QLatin1String(name));
        return f < 0 ? QVariant() : items.value(f);
    };
    // Finance documents whose amounts are their rows.
    if (m.FaType > 0 && !m.FaMainAmt && items.hasField(QStringLiteral("Amt"))) {
        const QVariant amt = valueOf("Amt");
        if (amt.isNull())
            return QStringLiteral("请输入金额或删除空行..");
        const double a = amt.toDouble();
        // Module 900104 refuses only zero, finance type 3 refuses only negatives, and any other
        // finance module needs a positive amount.
        if (m.ModCode == 900104) {
            if (a == 0)
                return QStringLiteral("错误,资金调整表的金额不可以为零..");
        } else if (m.FaType == 3) {
            if (a < 0)
                return QStringLiteral("错误!资金盘点表的金额不可小于零");
        } else if (a <= 0) {
            return QStringLiteral("错误!财务收支文件的金额必须大于零..");
        }
    }
    // Stock and processor-stock documents.
    if ((m.IOType != 0 || m.VenIOType != 0) && items.hasField(QStringLiteral("qty"))) {
        const QVariant qty = valueOf("qty");
        if (qty.isNull())
            return QStringLiteral("请输入数量或删除空行..");
        const double q = qty.toDouble();
        // Type 3 on either side refuses only negatives, modules 700130 and 600190 refuse only
        // zero, and the rest need a positive quantity; a null quantity is refused first in every
        // case.
        if (m.IOType == 3 || m.VenIOType == 3) {
            if (q < 0)
                return QStringLiteral("盘点表中物料库存数量不可以小于零..");
        } else if (m.ModCode == 700130 || m.ModCode == 600190) {
            if (q == 0)
                return QStringLiteral("库存调整单中物料库存数量不可以为零..");
        } else if (q <= 0) {
            return QStringLiteral("库存交易文件中物料库存数量必须大于零..");
        }
    }
    return {};
}

void CopyDatasetByQryStr(Session& s, int modCode, DataSet& target, const QString& query, bool manyRows, const QString& excludedField,
                         DataSet* source, bool skipDocInfo, const QVariantList& params)
{
    if (!target.active())
        RaiseSysError(s, modCode, QStringLiteral("错误的CopyDatasetByQryStr调用，数据集") + target.name() + QStringLiteral("未打开"), 1);
    // The source rows, read completely before the first row is appended (the source may be
    // the target itself).
    QStringList names;
    std::vector<int> types;
    std::vector<std::vector<QVariant>> rows;
    if (source) {
        if (!source->filterText().isEmpty())
            RaiseSysError(s, modCode,
                          QStringLiteral("错误的CopyDatasetByQryStr调用，传入了数据集参数withDataset，而该数据集的过滤字符串不为空"), 1);
        // Only the source's current row is taken; with no current row nothing is copied and no
        // error is raised.
        if (source->row() >= 0) {
            std::vector<QVariant> row;
            for (int i = 0; i < source->fieldCount(); ++i) {
                names << source->fieldAt(i).name;
                types.push_back(source->fieldAt(i).dataType);
                row.push_back(source->value(i));
            }
            rows.push_back(std::move(row));
        }
    } else {
        Result r;
        try {
            // A lost connection is rethrown as it is; other database errors become a design error
            // with the server's message.
            r = s.db.run(query, params);
        } catch (const ConnectionLost&) {
            throw;
        } catch (const DbError& e) {
            RaiseSysError(s, modCode, QStringLiteral("错误的CopyDatasetByQryStr调用，调用字符串无效..系统消息：\r\n") + e.message(), 1);
        }
        if (!manyRows && r.rows() > 1)
            RaiseSysError(s, modCode, QStringLiteral("错误的CopyDatasetByQryStr调用，要求只复制一行记录但查询结果为多行"), 1);
        for (int c = 0; c < r.cols(); ++c) {
            names << r.fieldName(c);
            // Result column types are mapped to the fields' data-type codes so that the type test
            // below compares like with like.
            types.push_back(pg::dataTypeOf(r.type(c), r.citextOid(), r.table(c) != 0));
        }
        for (int i = 0; i < r.rows(); ++i) {
            std::vector<QVariant> row;
            for (int c = 0; c < r.cols(); ++c)
                row.push_back(r.value(i, c));
            rows.push_back(std::move(row));
        }
    }
    // Which source column goes into which target field.
    std::vector<std::pair<int, int>> copies; // source column, target field
    // The column-to-field mapping is worked out once and reused for every row; columns the target
    // lacks are dropped.
    for (int c = 0; c < names.size(); ++c) {
        const QString& name = names[c];
        const int fi = target.findField(name);
        if (fi < 0)
            continue;
        const Field& f = target.fieldAt(fi);
        // Example: a source text column "Qty" over a numeric target field "Qty" is skipped by the
        // type test, as are fields that are not data fields, read-only fields and Sid.
        if (f.kind != FieldKind::Data || f.readOnly || f.dataType != types[size_t(c)]
            || name.compare(QLatin1String("Sid"), Qt::CaseInsensitive) == 0
            || (!excludedField.isEmpty() && name.compare(excludedField, Qt::CaseInsensitive) == 0) || (skipDocInfo && IsDocInfoField(name)))
            continue;
        copies.emplace_back(c, fi);
    }
    // Cancels the half-edited row, warns once and throws Abort, which ends the whole copy; rows
    // posted before stay in the target.
    auto refused = [&] {
        if (target.editing())
            target.cancel();
        s.prompter.message(QStringLiteral("数据未通过检查，部分记录未能复制.."), MsgKind::Warning);
        throw Abort{};
    };
    for (const auto& row : rows) {
        try {
            target.append();
        } catch (const Abort&) {
            refused();
        } catch (const Refusal& e) {
            s.prompter.message(e.message(), MsgKind::Warning);
            refused();
        }
        for (const auto& [c, fi] : copies) {
            try {
                target.setValue(fi, row[size_t(c)]);
            } catch (const Abort&) {
                refused();
            } catch (const Error& e) {
                target.cancel();
                RaiseSysError(s, modCode,
                              QStringLiteral("调用CopyDatasetByQryStr时发生错误，数据集") + target.name() + QStringLiteral("，字段名称：")
                                  + target.fieldAt(fi).name + QStringLiteral("，系统消息：") + e.message(),
                              1);
            }
        }
        // A row copied within its own data set waits for the user's change, as an appended row
        // does: its checks (a key that may not repeat) run when the user leaves it.
        if (source == &target)
            continue;
        try {
            target.post();
        } catch (const Abort&) {
            refused();
        } catch (const Refusal& e) {
            s.prompter.message(e.message(), MsgKind::Warning);
            refused();
        }
    }
    // With manyRows the cursor returns to the first row; otherwise it stays on the last appended
    // row.
    if (manyRows && !target.isEmpty())
        target.first();
}

} // namespace kv
