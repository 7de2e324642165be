// The system settings (module 100110): the one sys_Coinfo row on four pages, with the card
// machines as its item rows.  Every client reads the settings at logon, so a change takes effect
// after a restart.
#include "core/Format.h"
#include "forms/FieldControls.h"
#include "forms/ModuleKit.h"
#include "shell/CoinfoChecks.h"

#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

namespace kv {
namespace {

// Display format of the two rate fields, SSLevel and MinProfitMargin, while their boxes are not
// being edited.
const QString kPercent = u"0.00%"_s;

// The settings form: the header fields are placed by absolute position on four named pages, with
// the card machine grid on the attendance page.
class TfrmCoinfoE : public TEditBaseForm {
public:
    TfrmCoinfoE(Session& s, int code) : TEditBaseForm(s, code)
    {
        // Controls sit in columns: x is where a control starts (its label ends just before it),
        // row the line of its column.
        QString pg;
        // The field lands on the page held in pg when put is called. Its top is 10 + row × 28 and
        // its height is 80 for a memo, 28 for a radio group and 24 otherwise; for example, row 3
        // gives a top of 94.
        auto put = [&](const QString& name, const QString& label, int x, int row, int w, Ctl kind = Ctl::Auto) -> HeaderDecl& {
            const int h = kind == Ctl::Memo ? 80 : kind == Ctl::Radio ? 28 : 24;
            return header().field(name, label, kind).page(pg).rect(x, 10 + row * 28, w, h);
        };
        auto radio = [&](const QString& name, const QString& label, int x, int row, int w, const QStringList& texts) {
            put(name, label, x, row, w, Ctl::Radio).items(texts);
        };

        pg = pageCompany();
        put(u"CoCode"_s, u"公司代码："_s, 90, 0, 120);
        put(u"Version"_s, u"服务器上版本信息："_s, 480, 0, 80).readOnly();
        put(u"CDesc"_s, u"公司名称："_s, 90, 1, 640);
        put(u"State"_s, u"国家："_s, 90, 2, 250);
        put(u"Prov"_s, u"省/州："_s, 480, 2, 250);
        put(u"City"_s, u"市/县："_s, 90, 3, 250);
        put(u"Town"_s, u"镇/区："_s, 480, 3, 250);
        put(u"Street"_s, u"街道："_s, 90, 4, 640);
        put(u"ZipCode"_s, u"邮政编码："_s, 90, 5, 250);
        put(u"TelNo"_s, u"电话："_s, 480, 5, 250);
        put(u"FaxNo"_s, u"传真："_s, 90, 6, 250);
        put(u"Email"_s, u"电子邮件："_s, 480, 6, 250);
        put(u"WebSite"_s, u"网址："_s, 90, 7, 640);
        for (int i = 1; i <= 3; ++i)
            put(u"CoPrnTitle%1"_s.arg(i), u"报表标题%1："_s.arg(i), 90, 7 + i, 640);

        pg = pageMaterials();
        // The home currency takes a currency lookup, which put does not pass, so it is declared
        // directly at row 0's position.
        header().field(u"FixedCur"_s, u"本位币："_s, Lookup::currencies()).page(pg).rect(180, 10, 160, 24);
        put(u"DefPayRate"_s, u"标准人工成本："_s, 180, 1, 80);
        put(u"SSLevel"_s, u"安全库存量报警水平："_s, 180, 2, 80);
        put(u"MinProfitMargin"_s, u"销售合约最低利润率："_s, 180, 3, 80);
        put(u"MaxBomLevel"_s, u"BOM最大层次数："_s, 180, 4, 80);
        put(u"MfClassLen"_s, u"物料类别长度："_s, 180, 5, 80);
        put(u"MfClassSeparator"_s, u"物料类别小节分隔符："_s, 180, 6, 30);
        put(u"MfCodeLen"_s, u"物料编码长度："_s, 180, 7, 80);
        put(u"MfCodeSeparator"_s, u"物料编码分隔符："_s, 180, 8, 30);
        radio(u"MfRepCheckRate"_s, u"物料重复检查："_s, 180, 9, 420, {u"名称规格相同视为物料重复"_s, u"名称规格型号相同视为物料重复"_s});
        const std::pair<QString, QString> materialFlags[] = {
            {u"CanChangeClassOfMaterial"_s, u"允许更改通用物料的类别"_s}, {u"UsePurPrvInfoForMat"_s, u"供应商货品设定维护物料的采购属性"_s},
            {u"dnExcess"_s, u"送货数量允许超过订单数量"_s},             {u"purExcess"_s, u"收货数量允许超过采购订单数量"_s},
            {u"jobExcess"_s, u"生产交货允许超过工单数量"_s},            {u"PmMpExcess"_s, u"发料数量允许超过需求数量"_s},
            {u"ForcePmPdInputBom"_s, u"生产交货必须指定BOM版本"_s},     {u"AllowExpireInvDoc"_s, u"允许处理已过期交易期的库存文件"_s},
            {u"AllowExpireFaDoc"_s, u"允许处理已过期核算期的财务文件"_s}};
        // The material flags form a second column at x 460, one check box per row from row 0.
        int row = 0;
        for (const auto& [name, text] : materialFlags)
            put(name, text, 460, row++, 300, Ctl::Check);

        pg = pageControl();
        radio(u"logPermission"_s, u"登录权限："_s, 190, 0, 210, {u"全部用户"_s, u"仅管理员组"_s});
        put(u"SameUserLogMaxCount"_s, u"同一用户同时登录的最大次数："_s, 190, 1, 60);
        put(u"AllowMaxDifMin"_s, u"允许客户端最大时间差："_s, 190, 2, 60);
        put(u"Notice"_s, u"登录短信息："_s, 190, 3, 210);
        put(u"AutoClearEventDays"_s, u"自动清除操作日志的天数："_s, 190, 4, 60);
        put(u"sysAutoClearNoticeDays"_s, u"自动清除公告消息的天数："_s, 190, 5, 60);
        put(u"sysMaxUserNoticeLen"_s, u"每次公告消息最大长度："_s, 190, 6, 60);
        put(u"OldVersionEnable"_s, u"允许旧版本软件登录"_s, 10, 7, 170, Ctl::Check);
        put(u"AutoUpdate"_s, u"允许自动升级"_s, 190, 7, 210, Ctl::Check);
        radio(u"UpdateType"_s, u"升级方式："_s, 190, 8, 210, {u"下载升级文件"_s, u"执行升级脚本"_s});
        put(u"UpdatePath"_s, u"升级路径："_s, 190, 9, 140);
        // UpdatePath and UpdateBat share row 9; followValues shows only the one that fits
        // UpdateType.
        put(u"UpdateBat"_s, u"升级脚本："_s, 190, 9, 210, Ctl::Memo);
        put(u"qryInterval"_s, u"数据查询间隔时间："_s, 590, 0, 60);
        put(u"qryRepeatCount"_s, u"重复查询次数："_s, 590, 1, 60);
        put(u"ShowMsgToUser"_s, u"重复查询过多时提示用户"_s, 420, 2, 230, Ctl::Check);
        put(u"LogErrorEvent"_s, u"重复查询过多时记入操作日志"_s, 420, 3, 230, Ctl::Check);
        put(u"AllowRiskSQLText"_s, u"自定义表达式允许调用存储过程"_s, 420, 4, 230, Ctl::Check);
        put(u"sysMaxMsgStrListCount"_s, u"提示信息(每次)的最多行数："_s, 590, 5, 60);
        put(u"MaxDocHisLen"_s, u"文件操作记录最大长度："_s, 590, 6, 60);
        put(u"MaxDocMemoLen"_s, u"文件评述最大长度："_s, 590, 7, 60);
        put(u"maxImageSize"_s, u"每张图片最大容量："_s, 590, 8, 60);
        put(u"AutoImageSize"_s, u"图片过大时自动缩小"_s, 420, 9, 230, Ctl::Check);
        put(u"sysRptWarningPageCount"_s, u"报表打印警告页数："_s, 590, 10, 60);
        put(u"sysUsesImageInRpt"_s, u"报表表头可使用图片"_s, 420, 11, 230, Ctl::Check);
        put(u"sysRptNotDisplayZeros"_s, u"报表不显示零值"_s, 420, 12, 230, Ctl::Check);
        put(u"sysRptDeleteMemo"_s, u"导出数据报表时删除定位批注"_s, 420, 13, 230, Ctl::Check);
        const std::pair<QString, QString> documentFlags[] = {
            {u"NoHisIfNoAppNeed"_s, u"无需审批的文件不记录操作记录"_s},   {u"CloseAfterSaveIfNoAppNeed"_s, u"无需审批的文件保存后关闭窗口"_s},
            {u"HideDocInfoIfNoAppNeed"_s, u"无需审批的文件隐藏文件信息"_s}, {u"ProhibitChangeDocNum"_s, u"禁止修改文件编号"_s},
            {u"ShowUserCodeInDocInfo"_s, u"文件信息中显示用户代码"_s},      {u"ChkAndChgMustDiff"_s, u"复核人不可为最后修改人"_s},
            {u"ChkAndAppMustDiff"_s, u"批准人不可为复核人"_s},              {u"AppAndIvdMustDiff"_s, u"确认失效人不可为批准人"_s},
            {u"EditFormAutoSize"_s, u"编辑窗口按表格版面自动加宽"_s},       {u"EditFormKeepScale"_s, u"编辑窗口加宽时保持比例"_s},
            {u"AllowAdjustSysEditForm"_s, u"允许调整系统编辑窗口的版面"_s}, {u"sysFastMainFormula"_s, u"主表输入公式即时运行"_s},
            {u"sysFastCalcFormula"_s, u"从表输入公式即时运行"_s},           {u"sysDisplayZeros"_s, u"表格中显示零值"_s},
            {u"sysAllowCopyGridData"_s, u"允许复制表格数据"_s}};
        // The document flags restart at row 0 in a third column at x 680, so they run down rows 0
        // to 14.
        row = 0;
        for (const auto& [name, text] : documentFlags)
            put(name, text, 680, row++, 230, Ctl::Check);

        pg = pageAttendance();
        put(u"MinKqCardDays"_s, u"允许删除考勤发卡记录的最少失效天数："_s, 250, 0, 60);
        put(u"MinRoomBedDays"_s, u"允许删除床位登记记录的最少失效天数："_s, 250, 1, 60);
        put(u"KqMinDaKaDif"_s, u"最小打卡间隔时间(分钟)："_s, 250, 2, 60);
        put(u"KqMinChiDao"_s, u"最少迟到时间(分钟)："_s, 250, 3, 60);
        put(u"KqMinZaoTui"_s, u"最少早退时间(分钟)："_s, 250, 4, 60);
        put(u"KqTxtFormat"_s, u"考勤数据格式："_s, 470, 0, 260);
        put(u"KqTxtDir"_s, u"考勤文件存放目录："_s, 470, 1, 260);
        put(u"KqTxtBakDir"_s, u"考勤文件备份目录："_s, 470, 2, 260);
        put(u"KqQkTypeExt"_s, u"允许其他用途的签卡"_s, 470, 3, 260, Ctl::Check);
        // The attendance fields end at row 4 (10 + 4 × 28 + 24 = 146), so the card machine grid
        // starts just below, at 160.
        itemsOnPage(pageAttendance(), QRect(10, 160, 720, 220));
        items()
            .column(u"MachNo"_s, u"考勤机号码"_s, 80)
            .column(u"FType"_s, u"用途"_s, Lookup::catalogue(u"kqMachFType"_s), 110)
            .column(u"MachModel"_s, u"类型"_s, Lookup::catalogue(u"kqMachModel"_s), 110)
            .column(u"Disable"_s, u"停用"_s, 50)
            .column(u"Note"_s, u"备注"_s, 300);
    }

protected:
    void FormShow() override
    {
        // setUp and layOut run on the first show only. layOut works on controls that setUp has
        // created, and it adds widgets that must not be made twice.
        if (!laidOut_) {
            setUp();
            layOut();
            laidOut_ = true;
        }
        TEditBaseForm::FormShow();
        // This runs after the base show so that it reads the values just loaded.
        followValues();
    }

    void EditSaveClick() override
    {
        // The settings are checked only while editing; the checker gets a way to bring a header
        // page forward.
        if (IsEditing)
            checkCoinfoBeforeSave(session(), EditBaseDataSet, selectPage());
        try {
            TEditBaseForm::EditSaveClick();
        } catch (...) {
            // A save refused after the base posted the header: the header goes back into
            // editing, so what the user corrects still reaches it.
            if (IsEditing && !EditBaseDataSet.editing())
                EditBaseDataSet.edit();
            throw;
        }
        // The saved values can differ from those shown, so the update fields and the currency
        // label are refreshed.
        followValues();
        if (SavedOk)
            session().prompter.message(u"请注意,重新启动后新的系统设置才会生效..."_s, MsgKind::Info);
    }

    // The home currency changes with the settings or not at all.
    void EditSaveInTransaction() override { propagateHomeCurrency(session(), EditBaseDataSet[u"FixedCur"_s].asString().trimmed()); }

    void EditCancelClick() override
    {
        TEditBaseForm::EditCancelClick();
        // Cancelling restores the old values, so what depends on them is refreshed.
        followValues();
    }

    // A new card machine row starts as not disabled.
    void BaseEditItemDataSetNewRecord() override { BaseEditItemDataSet[u"Disable"_s] = false; }
    // Each card machine row is checked before it posts, with a way to bring its page forward.
    void BaseEditItemDataSetBeforePost() override { checkCardMachineRow(session(), BaseEditItemDataSet, selectPage()); }

    // The two rates show as percentages, except while their box is being edited.
    bool eventFilter(QObject* o, QEvent* e) override
    {
        auto* box = qobject_cast<QLineEdit*>(o);
        if (box && e->type() == QEvent::FocusIn)
            showPercent(box, false);
        if (box && e->type() == QEvent::FocusOut) // once the box has handed its text to the data set
            QTimer::singleShot(0, box, [this, box] {
                // If the focus came back to the box before the deferred call runs, it stays in
                // plain editing form.
                if (!box->hasFocus())
                    showPercent(box, true);
            });
        // The event is passed on and never consumed, so the base filter still sees focus changes.
        return TEditBaseForm::eventFilter(o, e);
    }

private:
    SelectPage selectPage()
    {
        return [this](const QString& page) { selectHeaderPage(page); };
    }

    void layOut()
    {
        // Labels as wide as their text, right before their control: the Chinese labels are
        // longer than the default label column.
        for (const QString& f : binder()->fieldNames())
            if (QLabel* l = binder()->label(f)) {
                // Each label ends 4 pixels left of its control. For example, a control at x 180
                // with a label 120 wide puts the label at x 56.
                const QRect c = control(f)->geometry();
                const int w = l->sizeHint().width();
                l->setGeometry(c.left() - w - 4, c.top(), w, 24);
            }
        for (const QString& f : {u"SSLevel"_s, u"MinProfitMargin"_s}) {
            // Only these two boxes get the filter, so only they switch between percent and plain
            // text.
            EditBaseDataSet.fieldDef(f).displayFormat = kPercent;
            control(f)->installEventFilter(this);
        }
        const QRect pay = control(u"DefPayRate"_s)->geometry();
        // The unit label sits 6 pixels right of the labour cost box on the same page; followValues
        // fills its text.
        payUnit_ = new QLabel(control(u"DefPayRate"_s)->parentWidget());
        payUnit_->setObjectName(u"lblDefPayRateUnit"_s);
        payUnit_->setGeometry(pay.right() + 6, pay.top(), 150, pay.height());
        const QRect path = control(u"UpdatePath"_s)->geometry();
        pathCheck_ = new QPushButton(u"路径检查"_s, control(u"UpdatePath"_s)->parentWidget());
        pathCheck_->setObjectName(u"btnCheckUpdatePath"_s);
        pathCheck_->setGeometry(path.right() + 4, path.top(), 66, path.height());
        connect(pathCheck_, &QPushButton::clicked, this, [this] {
            runCommand(session(), [this] { checkUpdatePath(session(), qobject_cast<QLineEdit*>(control(u"UpdatePath"_s))->text()); });
        });
        // Only these two fields change what followValues shows, so an edit to either refreshes it
        // at once, before saving.
        connect(binder(), &ControlBinder::fieldEdited, this, [this](const QString& f) {
            if (f == u"UpdateType"_s || f == u"FixedCur"_s)
                followValues();
        });
        for (const QString& p : {pageCompany(), pageMaterials(), pageControl(), pageAttendance()})
            headerPage(p)->setMinimumWidth(headerPage(p)->childrenRect().right() + 12);
    }

    void showPercent(QLineEdit* box, bool percent)
    {
        // The box's object name is taken as the field name; an empty format shows the raw value
        // for editing.
        Field& f = EditBaseDataSet.fieldDef(box->objectName());
        f.displayFormat = percent ? kPercent : QString();
        box->setText(displayText(f, EditBaseDataSet.value(f.name)));
    }

    // What follows the values: the update field of the chosen update type, and the home
    // currency the labour cost is counted in.
    void followValues()
    {
        // UpdateType 0, the first radio item, is a download and shows UpdatePath with its check
        // button; any other value shows the script memo.
        const bool script = EditBaseDataSet[u"UpdateType"_s].asInt() != 0;
        for (const auto& [field, shown] : {std::pair{u"UpdatePath"_s, !script}, std::pair{u"UpdateBat"_s, script}}) {
            control(field)->setVisible(shown);
            binder()->label(field)->setVisible(shown);
        }
        // This needs layOut to have created pathCheck_ and payUnit_ first.
        pathCheck_->setVisible(!script);
        const QString cur = EditBaseDataSet[u"FixedCur"_s].asString().trimmed();
        // A currency code with no Mf_Cur row gives an empty name, so the label reads just "/小时".
        payUnit_->setText(session().db.scalar(u"select CDesc from Mf_Cur where CurCode = ?"_s, {cur}).toString() + u"/小时"_s);
    }

    // Set once layOut has run, so the extra widgets are created only once.
    bool laidOut_ = false;
    QLabel* payUnit_ = nullptr;
    QPushButton* pathCheck_ = nullptr;
};
KV_MODULE(100110, TfrmCoinfoE);

} // namespace
} // namespace kv
