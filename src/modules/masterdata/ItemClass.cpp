// The item classes (module 200230): two trees, general-purpose and special-purpose items, whose
// class codes prefix the item codes.  A class code is its parent's code, the class separator
// and the class's own segment; the segment is fixed once the class is saved.
#include "core/Db.h"
#include "core/SqlText.h"
#include "forms/FieldControls.h"
#include "forms/ItemClassTree.h"
#include "forms/ModuleKit.h"

#include <QtCore/QRegularExpression>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTreeWidget>

namespace kv {
namespace {

// The longest whole class code (SerCode) in characters; a composed code longer than this is
// refused at save.
constexpr int kMaxClassCode = 90;

class TfrmMF_ItemClass : public TqryBaseForm {
public:
    TfrmMF_ItemClass(Session& s, int code) : TqryBaseForm(s, code)
    {
        // sys_Msg is joined twice, once for the type's text and once for the status text, and
        // MF_ItemClass is joined to itself (P) so each row shows its parent's name.
        from(u"MF_ItemClass A left join sys_Msg M on M.Class='mfClassType' and A.SerType=M.Code"
             " left join MF_ItemClass P on P.SerCode=A.UpCode"
             " left join sys_Msg G on G.Class='docStatus' and A.docStatus=G.Code"_s);
        columns()
            .column(u"A.SerCode"_s, u"类别编码"_s, 110)
            .column(u"A.CDesc"_s, u"类别名称"_s, 120)
            .column(u"A.CurCode"_s, u"本级编码"_s, 70)
            .column(u"A.UpCode"_s, u"上级编码"_s, 100)
            .column(u"P.CDesc as UpName"_s, u"上级名称"_s, 110)
            .column(u"A.CurLevel"_s, u"级别"_s, 40)
            .column(u"M.msgText as SerTypeName"_s, u"类型"_s, 60)
            .column(u"A.docNum"_s, u"文件编号"_s, 90)
            .column(u"G.msgText as DocStatusName"_s, u"状态"_s, 60)
            .column(u"A.CrBy"_s, u"编辑人"_s, 70)
            .column(u"A.CrDate"_s, u"编辑日期"_s, 130)
            .hidden(u"A.SerType"_s)
            .hidden(u"A.docStatus"_s);
        sortBy(u"SerCode"_s);
        // The box starts unticked; BuildConditions reads it to narrow the list to one level.
        useCheckBox(u"不显示下级子类"_s, false);
        // A copy would carry the code of its source, which is fixed and unique.
        AllowCopyFile = false;
        // A change of tree node reruns the query, with requery set.
        addItemClassTreeRefresh(s, BaseTreeView, [this] { runConditions(true); });
    }

    void FormShow() override
    {
        // The tree is loaded on the first show only, so later shows keep the node the user chose.
        if (!shownOnce())
            loadItemClassTree(session(), BaseTreeView);
        TqryBaseForm::FormShow();
        BaseTreeView->setVisible(true);
        BaseSplitter->setSizes({200, 800});
    }

    void BuildConditions(bool requery) override
    {
        // The node's filter is added first; itemClassNodeSql maps it onto serType and upCode.
        const ItemClassNode n = itemClassNode(BaseTreeView->currentItem());
        BaseQryConditions << itemClassNodeSql(session(), n, u"A.serType"_s, u"A.upCode"_s);
        // With the box ticked under a top or class node, only rows with CurLevel = level - 1 are
        // shown, the same level a new class under that node gets (EditBaseDataSetNewRecord); the
        // root and no-node cases ignore the box.
        if (BaseCheckBox->isChecked() && n.kind != ItemClassNode::Root && n.kind != ItemClassNode::None)
            BaseQryConditions << u"A.CurLevel="_s + QString::number(n.level - 1);
        TqryBaseForm::BuildConditions(requery);
    }

    void NewClick() override
    {
        const ItemClassNode n = itemClassNode(BaseTreeView->currentItem());
        // A new class needs a top or class node, because its type and parent are taken from that
        // node.
        if (n.kind == ItemClassNode::None || n.kind == ItemClassNode::Root)
            refuse(u"请在右边窗口选择通用品还是专用品.."_s);
        TqryBaseForm::NewClick();
        // The new class appears in the tree.
        reloadItemClassNode(session(), BaseTreeView->currentItem());
        BaseTreeView->currentItem()->setExpanded(true);
    }

};
KV_MODULE(200230, TfrmMF_ItemClass);

class TfrmMF_ItemClassE : public TEditBaseForm {
public:
    // Only CurCode (for a new record), CDesc and Remark are editable; SerCode is composed at save
    // from UpCode, the separator and CurCode.
    TfrmMF_ItemClassE(Session& s, int code) : TEditBaseForm(s, code)
    {
        header()
            .field(u"SerType"_s, u"类型："_s, Lookup::catalogue(u"mfClassType"_s)).at(0, 0).readOnly()
            .field(u"CurLevel"_s, u"级别："_s).at(0, 1).readOnly()
            .field(u"UpCode"_s, u"上级编码："_s).at(1, 0).readOnly()
            .field(u"UpName"_s, u"上级名称："_s).at(1, 1).readOnly()
            .field(u"CurCode"_s, u"本级编码："_s).at(2, 0).tag(kTagNewOnly)
            .field(u"SerCode"_s, u"类别编码："_s).at(2, 1).readOnly()
            .field(u"CDesc"_s, u"类别名称："_s).at(3, 0).span(2)
            .field(u"Remark"_s, u"备注："_s).at(4, 0).span(2);
    }

    void FormShow() override
    {
        Session& s = session();
        // The lookup and the code box are set up on the first show only; later shows requery
        // parents_ so that classes added meanwhile show their names.
        if (!isSetUp()) {
            // The parent's name, shown beside its code.
            parents_.open(s.db, u"select SerCode, CDesc from MF_ItemClass"_s);
            EditBaseDataSet.addLookupField(u"UpName"_s, parents_, {u"UpCode"_s}, {u"SerCode"_s}, u"CDesc"_s);
            setUp();
            if (auto* box = qobject_cast<QLineEdit*>(control(u"CurCode"_s))) {
                const int len = s.settings.MfClassLen;
                if (len > 0) {
                    // Each N requires a letter or digit, and the count fixes the length: for len 3
                    // the mask is "NNN;_", with _ as the blank character.
                    box->setInputMask(QString(len, QLatin1Char('N')) + u";_"_s);
                    box->setToolTip(u"类别编码为"_s + QString::number(len) + u"位字母或数字，保存后不可修改"_s);
                } else {
                    // Without a set length the segment may be up to 10 characters.
                    box->setMaxLength(10);
                    box->setToolTip(u"保存后不可修改"_s);
                }
            }
        } else {
            parents_.requery();
        }
        TEditBaseForm::FormShow();
    }

protected:
    // With no list window or node, a new class is a root: no parent, level 0, type 0. A top node
    // sets only the type; a class node also sets the parent and the level.
    void EditBaseDataSetNewRecord() override
    {
        DataSet& d = EditBaseDataSet;
        d[u"UpCode"_s] = QString();
        d[u"CurLevel"_s] = 0;
        d[u"SerType"_s] = 0;
        // The list window is looked up in the registry by this module's tag, and it may be absent.
        TqryBaseForm* list = WindowRegistry::instance().listSlots.value(Tag());
        const ItemClassNode n = list ? itemClassNode(list->BaseTreeView->currentItem()) : ItemClassNode{};
        if (n.kind == ItemClassNode::Top || n.kind == ItemClassNode::Class)
            d[u"SerType"_s] = n.serType;
        if (n.kind == ItemClassNode::Class) {
            d[u"UpCode"_s] = n.code;
            d[u"CurLevel"_s] = n.level - 1;
        }
    }

    void EditSaveClick() override
    {
        if (IsEditing) {
            binder()->commitPending();
            Session& s = session();
            DataSet& d = EditBaseDataSet;
            const QString cur = d[u"CurCode"_s].asString().trimmed();
            const QString name = d[u"CDesc"_s].asString().trimmed();
            const QString up = d[u"UpCode"_s].asString().trimmed();
            if (cur.isEmpty())
                refuse(u"请输入类别编码.."_s);
            if (name.isEmpty())
                refuse(u"请输入类别名称.."_s);
            // Only a new record (BaseDocSid 0) has its segment checked and its SerCode composed; a
            // saved class keeps its code.
            if (BaseDocSid == 0) {
                const QString sep = s.settings.MfClassSeparator;
                const int len = s.settings.MfClassLen;
                // The pattern is anchored: with len 2, "A1" passes while "A" and "A-1" fail.
                if (len > 0 && !QRegularExpression(u"^[A-Za-z0-9]{%1}$"_s.arg(len)).match(cur).hasMatch())
                    refuse(u"类别编码必须是"_s + QString::number(len) + u"位字母或数字.."_s);
                // A separator inside a segment would make the code read as one level more.
                if (!sep.isEmpty() && cur.contains(sep))
                    refuse(u"类别编码不可以包含分隔符"_s + sql::quoted(sep) + u".."_s);
                // For example, parent "01", separator "." and segment "03" give "01.03"; a class
                // without a parent is just its segment.
                const QString code = up.isEmpty() ? cur : up + sep + cur;
                if (code.size() > kMaxClassCode)
                    refuse(u"错误，生成的完整编码"_s + sql::quoted(code) + u"，长度为"_s + QString::number(code.size()) + u",大于90"_s);
                // The parent must still be there (another client may have deleted it).
                if (!up.isEmpty() && s.db.run(u"select 1 from MF_ItemClass where SerCode = ?"_s, {up}).rows() == 0)
                    refuse(u"错误，在你编辑此文件的时候，上级类别"_s + up + u"已经被删除.."_s);
                // The trimmed segment and name are written back only when they differ, so that the
                // stored text is the trimmed text.
                if (d[u"CurCode"_s].asString() != cur)
                    d[u"CurCode"_s] = cur;
                d[u"SerCode"_s] = code;
            }
            if (d[u"CDesc"_s].asString() != name)
                d[u"CDesc"_s] = name;
            // The name check runs for both new and saved classes, after the code is composed.
            checkName();
        }
        TEditBaseForm::EditSaveClick();
    }

    // Two clients naming a class alike under one parent at the same moment.
    QString UniqueViolationText(const QString& constraint, const QStringList& columns) override
    {
        // On a unique-index violation the name query is run again: if the same name now exists
        // under the parent, that refusal wins; otherwise the framework's text is returned.
        checkName();
        return TEditBaseForm::UniqueViolationText(constraint, columns);
    }

private:
    void checkName()
    {
        DataSet& d = EditBaseDataSet;
        const QString name = d[u"CDesc"_s].asString().trimmed(), up = d[u"UpCode"_s].asString().trimmed();
        // Names are unique per parent: the trimmed name and UpCode are compared exactly, and Sid
        // <> excludes the record itself.
        if (session().db.run(u"select 1 from MF_ItemClass where CDesc = ? and upCode = ? and Sid <> ? limit 1"_s, {name, up, BaseDocSid}).rows() > 0)
            refuse(u"已经有名称为"_s + sql::quoted(name) + u"的类别，不可以重复.."_s);
    }

    // Codes and names of every class, used as the source of the UpName lookup.
    DataSet parents_;
};
KV_MODULE(200230, TfrmMF_ItemClassE);

} // namespace
} // namespace kv
