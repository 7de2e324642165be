/*
 * Supplies the fields and texts every document shares. AddFieldToDataset adds a missing data field
 * and, on request, a lookup field over the caller's lookup data set or over one it opens from SQL
 * and hands to `owned`. AddDocHistory puts a stamped entry in front of the old history.
 * CheckDocMemo refuses over-long comments, and IsDocInfoField recognises the document-information
 * columns.
 */
#include "engine/DocFields.h"

#include "core/DataSet.h"
#include "core/Errors.h"
#include "core/Services.h"
#include "core/Session.h"
#include "core/SqlGuard.h"

namespace kv {

QString AddFieldToDataset(Session& s, DataSet& ds, int dataType, const QString& name, bool isBaseQuery, DataSet* lookup,
                          int size, int tag, const QString& lookupSql, const QString& resultField, const QString& keyField,
                          bool addLookup, std::vector<std::unique_ptr<DataSet>>& owned)
{
    if (ds.fieldCount() == 0 || name.trimmed().isEmpty())
        return {};
    if (!ds.hasField(name)) {
        // Accepted codes are 0 to 5 and 99; code 99 is added as a text field of size 0, since the
        // size is passed only for code 0.
        if (dataType < 0 || (dataType > 5 && dataType != 99))
            RaiseSysError(s, 0, QStringLiteral("AddFieldToDataset调用错误,指定自定义字段") + name + QStringLiteral("类型无效"), 1);
        ds.addField(name, dataType == 99 ? 0 : dataType, dataType == 0 ? size : 0).tag = tag;
    }
    if (!addLookup)
        return {};
    // Example for name "Unit" and result field "CDesc": a given lookup with isBaseQuery gives
    // "baseQryUnit", a given lookup otherwise gives "tmpQxUnit_CDesc", and no lookup gives
    // "tmpQxUnit".
    QString lookupName = QStringLiteral("tmpQx") + name;
    if (lookup && isBaseQuery)
        lookupName = QStringLiteral("baseQry") + name;
    else if (lookup)
        lookupName = QStringLiteral("tmpQx") + name + QStringLiteral("_") + resultField;
    // An existing field of that name is returned as it is, so a repeated call neither adds a
    // second field nor runs the query again.
    if (ds.hasField(lookupName))
        return lookupName;
    if (!lookup) {
        auto opened = std::make_unique<DataSet>();
        try {
            opened->load(runUserSql(s, lookupSql));
        } catch (const ConnectionLost&) {
            throw;
        } catch (const DbError& e) {
            RaiseSysError(s, 0, QStringLiteral("AddFieldToDataset调用错误,自定义查询字段") + name + QStringLiteral("的查询无效：") + e.message(), 1);
        }
        lookup = opened.get();
        owned.push_back(std::move(opened));
    }
    const int result = lookup->findField(resultField);
    const int type = result >= 0 ? lookup->fieldAt(result).dataType : 0;
    // Types above 3 (binary, memo) are refused for a lookup; a missing result field counts as type
    // 0 and passes.
    if (lookup->active() && type > 3)
        RaiseSysError(s, 0, QStringLiteral("AddFieldToDataset调用错误,自定义查询字段") + name + QStringLiteral("不可返回文本或图片类型.."), 1);
    Field& f = ds.addLookupField(lookupName, *lookup, {name}, {keyField}, resultField);
    f.tag = tag;
    return lookupName;
}

QString AddDocHistory(Session& s, const QString& comment, const QString& action, const QString& oldHistory)
{
    const QString who = s.settings.ShowUserCodeInDocInfo ? s.SysLogUserCode : (s.SysLogUserName.isEmpty() ? s.SysLogUserCode : s.SysLogUserName);
    const QString text = comment.trimmed().isEmpty() ? QStringLiteral("无") : comment.trimmed();
    QString history = who + GetServerTime(s).toString(QStringLiteral(" yyyyMMdd HH:mm:ss")) + QStringLiteral("\r\n") + action
                      + QStringLiteral(",评述：") + text + QStringLiteral("\r\n\r\n") + oldHistory;
    const int limit = s.settings.MaxDocHisLen;
    // The newest entry comes first, so the cut drops the oldest text; a limit of 0 or less keeps
    // everything, and the appended note makes a cut result longer than the limit.
    if (limit > 0 && history.size() > limit)
        history = history.left(limit) + QStringLiteral("...文件操作记录过长,一些记录被省略...");
    return history;
}

void CheckDocMemo(Session& s, const QString& comment)
{
    const int limit = s.settings.MaxDocMemoLen;
    if (limit > 0 && comment.trimmed().size() > limit)
        refuse(s, QStringLiteral("评述最多可以输入") + QString::number(limit) + QStringLiteral("个字符，你输入了") + QString::number(comment.trimmed().size())
                      + QStringLiteral("个.."));
}

bool IsDocInfoField(const QString& name)
{
    static const QStringList names = {QStringLiteral("CRDATE"), QStringLiteral("CRBY"), QStringLiteral("CHKDATE"), QStringLiteral("CHKBY"),
                                      QStringLiteral("APPDATE"), QStringLiteral("APPBY"), QStringLiteral("DOCNUM"), QStringLiteral("DOCHIS"),
                                      QStringLiteral("EXPIRYDATE"), QStringLiteral("DOCSTATUS"), QStringLiteral("DOCSTATUSNAME"),
                                      QStringLiteral("DOCSTATUSSTRING"), QStringLiteral("DOCSTATUSSTR")};
    return names.contains(name.toUpper());
}

} // namespace kv
