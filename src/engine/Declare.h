#pragma once
// How a module window declares itself.
//
// Some 270 windows are built on the three base windows (list TqryBaseForm, edit
// TEditBaseForm, view TViewBaseForm).  A concrete window is a short class: its constructor
// names the module code and declares what the window shows; it overrides only the hooks it
// needs and calls the base where the base work is wanted.
//
//   class TfrmMf_CurE : public TEditBaseForm {
//   public:
//       explicit TfrmMf_CurE(Session& s) : TEditBaseForm(s, 100125) {
//           header().field("CurCode", "货币代码：").at(0, 0).tag(kTagNewOnly)
//                   .field("CDesc", "货币名称：").at(0, 1)
//                   .field("CurRate", "汇率：", Ctl::Number).at(1, 0)
//                   .field("IsFixedCur", "本位币", Ctl::Check).at(1, 1).readOnly()
//                   .field("Remark", "备注：", Ctl::Memo).at(2, 0).span(2);
//       }
//   protected:
//       void EditSaveClick() override {
//           if (header()["CDesc"].asString().trimmed().isEmpty()) { refuse("请输入货币名称.."); }
//           TEditBaseForm::EditSaveClick();
//       }
//   };
//
//   class TfrmMf_Cur : public TqryBaseForm {
//   public:
//       explicit TfrmMf_Cur(Session& s) : TqryBaseForm(s, 100125) {
//           setQuery("A.Sid,A.CurCode,A.CDesc,A.CurRate", "Mf_Cur A");
//           columns().column("CurCode", "货币代码", 80).column("CDesc", "货币名称", 120);
//       }
//   };
//
// and, once, in the module area's registration function:
//
//   registry.list(100125, [](Session& s) { return new TfrmMf_Cur(s); });
//   registry.edit(100125, [](Session& s) { return new TfrmMf_CurE(s); });
//
// Header fields sit on a grid of rows and columns (at) or at an absolute rectangle (rect); the
// window turns either into absolute geometry, which stored control settings may change.  A
// field's control kind follows its data type unless given; lookups fill a drop-down from a
// query whose first columns are the key and a name.  Items and list columns are declared the
// same way with column().  The hooks a concrete window may override are the virtual functions
// of its base (FormShow, EditSaveClick, EditModifyClick, DocActionGridDblClick,
// BaseEditItemDataSetBeforePost, the list window's BuildConditions and DeleteCheck …).
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <vector>

namespace kv {

class Session;

// Control kinds of header fields and grid columns.
enum class Ctl { Auto, Edit, Number, Date, DateTime, Check, Memo, Combo, Radio, Lookup, Image };

// Tag flags of controls (bits of the control's "Tag" property).
inline constexpr int kTagOwnReadOnly = 1;  // the control manages its own read-only state
inline constexpr int kTagKeepGrey = 2;     // keeps the grey look when editable
inline constexpr int kTagNewOnly = 4;      // editable only for new documents
inline constexpr int kTagFormulaRO = 16;   // read-only by a formula layout action
inline constexpr int kTagFormulaRO2 = 512;

// Choices from a query: its key column and the column shown beside the key.
struct Lookup {
    std::function<QString(Session&)> sql; // empty: no lookup
    QString keyField = QStringLiteral("Code");
    QString nameField = QStringLiteral("Name");

    explicit operator bool() const { return bool(sql); }
    static Lookup query(const QString& sql, const QString& key = QStringLiteral("Code"), const QString& name = QStringLiteral("Name"));
    // A class of the message catalogue (its Code and msgText).
    static Lookup catalogue(const QString& cls);
    static Lookup customers();
    static Lookup vendors();
    static Lookup subcontractors();
    static Lookup items();         // keyed by the item's Sid (what documents store)
    static Lookup locations();     // the user's locations
    // The locations where the user may change documents (the built-in sys: all of them), and
    // every location, for a box that names where stock goes rather than where it is taken.
    static Lookup changeableLocations();
    static Lookup allLocations();
    static Lookup departments();   // the user's departments
    static Lookup currencies();
    static Lookup users();
};

struct FieldDecl {
    QString name;
    QString label;
    Ctl kind = Ctl::Auto;
    Lookup lookup;
    QStringList items;     // texts of a combo or radio group (the value is the index)
    QString page;          // header page; empty: the first
    int row = -1, col = -1, span = 1;
    QRect rect;            // absolute geometry, when given
    int tag = 0;
    bool readOnly = false;
    bool required = false;
};

class HeaderDecl {
public:
    HeaderDecl& field(const QString& name, const QString& label, Ctl kind = Ctl::Auto);
    HeaderDecl& field(const QString& name, const QString& label, Lookup lookup);
    HeaderDecl& at(int row, int col);
    HeaderDecl& span(int columns);
    HeaderDecl& rect(int x, int y, int w, int h);
    HeaderDecl& page(const QString& caption);
    HeaderDecl& items(const QStringList& texts);
    HeaderDecl& tag(int flags);
    HeaderDecl& readOnly(bool on = true);
    HeaderDecl& required(bool on = true);
    // A page of the header without declared fields (the window fills it itself).
    HeaderDecl& ownPage(const QString& caption);

    const std::vector<FieldDecl>& fields() const { return fields_; }
    QStringList pages() const;

private:
    FieldDecl& last();
    std::vector<FieldDecl> fields_;
    QStringList ownPages_;
};

struct ColumnDecl {
    QString name;   // the field the column shows
    QString expr;   // list windows: the select-list item ("A.CurCode", "B.CDesc as UserName")
    QString title;
    Ctl kind = Ctl::Auto;
    Lookup lookup;
    int width = 0;
    bool readOnly = false;
    bool visible = true;
    int tag = 0;
};

// The field a select-list item yields: its alias after "as", else the name after the last dot.
QString fieldNameOf(const QString& selectItem);

// Columns of a grid: the list window's columns or an edit window's item columns.  A list
// window's column is a select-list item; the window's query selects exactly its key and these.
class ColumnsDecl {
public:
    ColumnsDecl& column(const QString& item, const QString& title, int width = 0);
    ColumnsDecl& column(const QString& item, const QString& title, Lookup lookup, int width = 0);
    // Selected but not shown (values the window's commands need).
    ColumnsDecl& hidden(const QString& item);
    ColumnsDecl& kind(Ctl k);
    ColumnsDecl& readOnly(bool on = true);
    ColumnsDecl& tag(int flags);
    const std::vector<ColumnDecl>& columns() const { return columns_; }
    bool empty() const { return columns_.empty(); }
    bool has(const QString& field) const;

private:
    std::vector<ColumnDecl> columns_;
};

} // namespace kv
