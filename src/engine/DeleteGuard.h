#pragma once
// Delete guards: a row of one module that a document of another module still names cannot be
// deleted.  Which columns of which modules name which rows is data, not code: the relations
// of the registry (sys_ModRelation: the referring module, its header or item column, the
// referred module and the column of the referred row that holds the value) and, for partners
// and locations, the registry's partner and location columns (sys_ModList.UnitFldName,
// LocFldName, xLocFldName).  A module that adds its tables adds its rows there, and every
// guard follows at once.
//
// Each guard takes two round trips whatever the number of referring tables: one reads the
// relations (those whose referring column exists), one sends a probe for every referring table
// at once (an index probe each for a single referring document; the first relation in order
// wins).
//
// Against the race of a document saved while the row is deleted: the delete locks the row
// (lockRowForDelete) in its transaction before probing, and a document's save takes a key
// share lock on every master row it names (lockReferencedRows) in its own; whichever comes
// second waits for the first and then sees its outcome.
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <functional>
#include <optional>
#include <vector>

namespace kv {

class Session;
struct ModuleRecord;

// A relation of another module that refers to a module (its referring column exists).
struct ReferringRelation {
    int sn = 0;
    int modCode = 0;          // the referring module
    QString modName;          // its name (sys_ModList.CDesc)
    QString docTypeName;      // its document type name (sys_docNum.CDesc), else its name
    QString mainTable, itemTable, docField;
    QString mainField, itemField; // the referring columns (either may be empty)
    QString refField;         // the column of the referred row that holds the value
    QString msgText;          // the relation's name in messages
};

// The relations of other modules to the module with registry Sid `refModSid`, in the order
// of the list's reference check.
std::vector<ReferringRelation> referringRelations(Session& s, int refModSid);

// One probe: a relation and the value the referred row holds in its RefFldName.
struct ReferenceProbe {
    ReferringRelation relation;
    QVariant value;
};

// A referring document that was found.
struct ReferenceHit {
    ReferringRelation relation;
    QString docValue; // the referring document's DocFldName
};

// The first referring document of the probes (null values are skipped); none when nothing
// refers to the row.  A relation whose probe the server refuses is a design error, reported
// for the module `modCode` with the relation's position.
std::optional<ReferenceHit> firstReferringDocument(Session& s, int modCode, const std::vector<ReferenceProbe>& probes);

// Every relation to the module, with the values read from its row `sid` (the guard of a row
// that no list shows, or of a caller that has only the key).
std::optional<ReferenceHit> findReferencesToRow(Session& s, const ModuleRecord& m, int sid);

// The list's refusal for a hit: "错误,此文件已经被模块…的文件在…中引用了,位置:…".
QString referenceRefusal(const ReferenceHit& hit);

// The registry's partner or location columns: every document module other than `ownModCode`
// (ModType 0, within the user's module filter) whose registry names one of `registryColumns`
// (for example "UnitFldName", or "LocFldName" and "xLocFldName"), probed for a document whose
// column holds `code`.
std::optional<ReferenceHit> findDocumentByRegistryColumn(Session& s, int ownModCode, const QStringList& registryColumns,
                                                         const QString& code);

// In the delete's transaction, before the guard: locks the row so that no document can take
// it as a reference until the delete has committed or rolled back.  False when the row is gone.
bool lockRowForDelete(Session& s, const QString& table, int sid);

// In a document's save transaction: a key share lock on each master row the header names
// through the module's relations and registry columns (location, partner, department).  A
// row deleted meanwhile refuses the save with "错误，在你编辑此文件的时候，…已经被删除..".
void lockReferencedRows(Session& s, const ModuleRecord& m, const std::function<QVariant(const QString& field)>& headerValue);

} // namespace kv
