/*
 * Validates the company settings row before it is saved, checks the attendance text file format
 * and attendance machine rows, restates currency rates when the home currency changes, and reports
 * whether an update path holds the program file. The validators stop at the first failure: they
 * show the settings page that holds the field through the optional selectPage callback, then call
 * refuse or CheckIntRange with the message.
 */
#include "shell/CoinfoChecks.h"

#include "core/DataSet.h"
#include "core/Db.h"
#include "core/Services.h"
#include "core/Session.h"

#include <QtCore/QFileInfo>

namespace kv {

namespace {
// The text an edit box shows for a field.
QString entryOf(DataSet& row, const char* field)
{
    // A null value gives an empty entry, so range checks see the field as not filled in.
    QVariant v = row.value(QLatin1String(field));
    if (v.isNull())
        return {};
    // Doubles are written with up to 15 significant digits, so a stored 300.0 reads "300" and
    // converts cleanly with toInt.
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}
} // namespace

QString checkKqTxtFormat(const QString& fmt)
{
    // Removing every allowed letter first means any other character, lowercase letters included,
    // is refused before the count rules run.
    QString rest = fmt;
    for (QChar c : QStringLiteral("JCYMDHFS*"))
        rest.remove(c);
    if (!rest.isEmpty())
        return QStringLiteral("数据格式设置错误,输入了非格式的字符..");
    // An empty format is accepted, so the attendance text format can stay unset.
    if (fmt.isEmpty())
        return {};
    struct Rule {
        const char* need;
        const char* tooMany;
        const char* message;
    };
    // Each field needs its run of letters present and must not appear as one letter longer:
    // "YYYYMMDDHHFFSSCJ" passes, while "YYYYYMMDD…" fails on the year rule. The rules run in this
    // order and the first failure is reported.
    static const Rule rules[] = {
        {"YYYY", "YYYYY", "数据格式设置错误,需要4位年份字符YYYY.."},
        {"MM", "MMM", "数据格式设置错误,需要2位月份字符MM.."},
        {"DD", "DDD", "数据格式设置错误,需要2位日期字符DD.."},
        {"HH", "HHH", "数据格式设置错误,需要2位小时字符HH.."},
        {"FF", "FFF", "数据格式设置错误,需要2位分钟字符FF.."},
        {"SS", "SSS", "数据格式设置错误,需要2位秒钟字符SS.."},
    };
    for (const auto& r : rules)
        if (!fmt.contains(QLatin1String(r.need)) || fmt.contains(QLatin1String(r.tooMany)))
            return QString::fromUtf8(r.message);
    // C and J only need to occur at least once; nothing limits how often they occur.
    if (!fmt.contains(QLatin1Char('C')))
        return QStringLiteral("数据格式设置错误,缺少卡号字符C..");
    if (!fmt.contains(QLatin1Char('J')))
        return QStringLiteral("数据格式设置错误,缺少机号字符J..");
    return {};
}

void checkCoinfoBeforeSave(Session& s, DataSet& row, const SelectPage& selectPage)
{
    // The page is selected before refuse, so the user is already looking at the field the message
    // concerns.
    auto fail = [&](const QString& page, const QString& message) {
        if (selectPage)
            selectPage(page);
        refuse(s, message);
    };
    auto onPage = [&](const QString& page) {
        // The callback captures selectPage by reference and the page by value, and CheckIntRange
        // calls it when it refuses.
        return std::function<void()>([&selectPage, page] {
            if (selectPage)
                selectPage(page);
        });
    };
    // With onlyNonZero, an entry that converts to 0 is not checked, so 0 or an empty box passes;
    // "100" for qryInterval is refused because it is below 300.
    auto range = [&](const char* field, int min, int max, const QString& label, bool required, const QString& page, bool onlyNonZero) {
        const QString entry = entryOf(row, field);
        const bool check = !onlyNonZero || entry.trimmed().toInt() != 0;
        CheckIntRange(s, min, max, label, required, onPage(page), check, entry);
    };
    // A null or non-numeric value converts to 0 here, which passes every lower-bound test of zero.
    auto number = [&](const char* field) { return row.value(QLatin1String(field)).toDouble(); };

    // 1
    if (row[QStringLiteral("CoCode")].asString().trimmed().isEmpty() || row[QStringLiteral("CDesc")].asString().trimmed().isEmpty())
        fail(pageCompany(), QStringLiteral("公司代码和名称必须填写.."));
    // 2, 3
    if (number("DefPayRate") < 0)
        fail(pageMaterials(), QStringLiteral("标准人工成本不可小于零"));
    // Stored as a fraction: 0.25 is 25%, and 1.5 is refused.
    if (number("SSLevel") < 0 || number("SSLevel") > 1)
        fail(pageMaterials(), QStringLiteral("安全库存量报警水平必须在0%~100%之间"));
    // 4
    range("MaxBomLevel", 1, 10, QStringLiteral("BOM最大层次数"), true, pageMaterials(), false);
    range("sysMaxMsgStrListCount", 1, 100, QStringLiteral("提示信息(每次)的最多行数"), true, pageControl(), false);
    // 5
    if (number("MinKqCardDays") < 0)
        fail(pageAttendance(), QStringLiteral("允许删除考勤发卡记录的最少失效天数不可小于零.."));
    if (number("MinRoomBedDays") < 0)
        fail(pageAttendance(), QStringLiteral("允许删除床位登记记录的最少失效天数不可小于零.."));
    // 6
    {
        // Zero switches the automatic clearing off; any other value below 3 is refused, negatives
        // included.
        const double d = number("sysAutoClearNoticeDays");
        if (d != 0 && d < 3)
            fail(pageControl(), QStringLiteral("自动清除公告消息的天数不可小于3.."));
    }
    // 7
    range("sysMaxUserNoticeLen", 10, 100, QStringLiteral("每次公告消息最大长度"), true, pageControl(), false);
    range("qryInterval", 300, 5000, QStringLiteral("数据查询间隔时间"), false, pageControl(), true);
    range("MaxDocHisLen", 50, 5000, QStringLiteral("文件操作记录最大长度"), true, pageControl(), false);
    range("maxImageSize", 50, 5000, QStringLiteral("每张图片最大容量"), true, pageControl(), false);
    range("MaxDocMemoLen", 20, 200, QStringLiteral("文件评述最大长度"), true, pageControl(), false);
    range("sysRptWarningPageCount", 0, 1000, QStringLiteral("报表打印警告页数"), false, pageControl(), false);
    range("qryRepeatCount", 2, 10, QStringLiteral("重复查询次数"), false, pageControl(), true);
    range("AllowMaxDifMin", 0, 240, QStringLiteral("允许客户端最大时间差"), false, pageControl(), false);
    range("SameUserLogMaxCount", 0, 30, QStringLiteral("同一用户同时登录的最大次数"), false, pageControl(), false);
    // 8
    {
        // The same rule as the notice days, with 30 as the least value allowed.
        const double d = number("AutoClearEventDays");
        if (d != 0 && d < 30)
            fail(pageControl(), QStringLiteral("自动清除操作日志的天数不可小于30.."));
    }
    // 9
    if (number("KqMinDaKaDif") > 240)
        fail(pageAttendance(), QStringLiteral("错误，最小打卡间隔时间不应该大于240分钟.."));
    if (number("KqMinChiDao") > 240)
        fail(pageAttendance(), QStringLiteral("错误，最少迟到时间不应该大于240分钟.."));
    if (number("KqMinZaoTui") > 240)
        fail(pageAttendance(), QStringLiteral("错误，最少早退时间不应该大于240分钟.."));
    // 10
    {
        // The stored format is trimmed first, so leading or trailing spaces do not count as
        // foreign characters.
        const QString msg = checkKqTxtFormat(row[QStringLiteral("KqTxtFormat")].asString().trimmed());
        if (!msg.isEmpty())
            fail(pageAttendance(), msg);
    }
    // 11
    {
        const QString dir = row[QStringLiteral("KqTxtDir")].asString().trimmed();
        const QString bak = row[QStringLiteral("KqTxtBakDir")].asString().trimmed();
        // The two directories are compared trimmed and without regard to case, and only when a
        // file directory is given.
        if (!dir.isEmpty() && dir.compare(bak, Qt::CaseInsensitive) == 0)
            fail(pageAttendance(), QStringLiteral("文件存放目录不可和备份目录相同.."));
    }
    // 12
    range("MfClassLen", 0, 10, QStringLiteral("物料类别长度"), false, pageMaterials(), false);
    range("MfCodeLen", 0, 10, QStringLiteral("物料编码长度"), false, pageMaterials(), false);
    // 13
    auto separatorOk = [&](const char* field) {
        const QString v = row.value(QLatin1String(field)).toString().trimmed();
        // Only a single "-" or an empty value is accepted after trimming.
        return v.isEmpty() || v == QLatin1String("-");
    };
    if (!separatorOk("MfClassSeparator"))
        fail(pageMaterials(), QStringLiteral("物料类别小节分隔符只可以是符号") + QStringLiteral("'-'") + QStringLiteral("或者留空"));
    if (!separatorOk("MfCodeSeparator"))
        fail(pageMaterials(), QStringLiteral("物料编码分隔符只可以是符号") + QStringLiteral("'-'") + QStringLiteral("或者留空"));
    // 14
    if (number("MinProfitMargin") < 0 || number("MinProfitMargin") > 5)
        fail(pageMaterials(), QStringLiteral("销售合约最低利润率必须在0%~500%之间.."));
}

void checkCardMachineRow(Session& s, DataSet& row, const SelectPage& selectPage)
{
    auto fail = [&](const QString& message) {
        if (selectPage)
            selectPage(pageAttendance());
        refuse(s, message);
    };
    if (row[QStringLiteral("MachNo")].asString().trimmed().isEmpty())
        fail(QStringLiteral("请输入考勤机号码.."));
    if (row[QStringLiteral("FType")].isNull())
        fail(QStringLiteral("请输入考勤机用途.."));
    if (row[QStringLiteral("MachModel")].isNull())
        fail(QStringLiteral("请输入考勤机类型.."));
}

void propagateHomeCurrency(Session& s, const QString& fixedCur)
{
    Transaction tx(s.db);
    // Every rate is restated by dividing it by the new home currency's: without a rate (or
    // without the currency) they could not be, and the settings would name a home currency
    // the rates are not stated in.  The row stays locked until the restated rates are written.
    if (!fixedCur.isEmpty()) {
        // The row lock holds the home currency's rate fixed until the commit.
        Result home = s.db.run(QStringLiteral("select CurRate from Mf_Cur where CurCode = ? for update"), {fixedCur});
        if (home.rows() == 0)
            refuse(s, QStringLiteral("错误，在你编辑此文件的时候，货币") + fixedCur + QStringLiteral("已经被删除.."));
        if (home.value(0, 0).toDouble() == 0)
            refuse(s, QStringLiteral("本位币") + fixedCur + QStringLiteral("的汇率为零，无法据此换算其他货币的汇率，请先在货币资料中输入它的汇率.."));
    }
    // Clearing the flag first leaves exactly one home currency for the join in the restatement
    // below. With an empty fixedCur no row is flagged, the join finds no home row, and every rate
    // stays as it was.
    s.db.exec(QStringLiteral("update Mf_Cur set IsFixedCur = false where IsFixedCur"));
    s.db.exec(QStringLiteral("update Mf_Cur set IsFixedCur = true where CurCode = ?"), {fixedCur});
    // The rates must be divided before the home rate is set to 1: with the new home at 7, an old
    // home currency at 1 becomes 0.1429 and one at 0.9 becomes 0.1286.
    s.db.exec(QStringLiteral("update Mf_Cur as a set CurRate = round(a.CurRate / b.CurRate, 4) from Mf_Cur b "
                             "where not a.IsFixedCur and b.IsFixedCur"));
    s.db.exec(QStringLiteral("update Mf_Cur set CurRate = 1 where IsFixedCur"));
    tx.commit();
}

void checkUpdatePath(Session& s, const QString& path)
{
    if (path.trimmed().isEmpty()) {
        s.prompter.message(QStringLiteral("未输入升级路径..."), MsgKind::Warning);
        return;
    }
    // The path is valid when a file named korvane exists directly under it; the check only reports
    // the result and changes nothing.
    const QString file = path.trimmed() + QStringLiteral("/korvane");
    if (QFileInfo::exists(file))
        s.prompter.message(QStringLiteral("升级路径有效..."));
    else
        s.prompter.message(QStringLiteral("升级路径无效，未能找到文件") + file, MsgKind::Warning);
}

} // namespace kv
