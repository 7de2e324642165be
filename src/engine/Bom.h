#pragma once
// Bills of materials as the rest of the program reads them: the snapshot of a bill's whole
// multi-level structure, and the component quantities of document rows computed from the
// stored snapshots.  No widgets: the BOM windows, the requirement run and the production
// documents call these, tests call them directly.
#include <QtCore/QDate>
#include <QtCore/QString>

namespace kv {

class Session;

// The connection-local table the snapshot builder fills (shaped after MF_BomItemSnap).  It
// has a name of its own: a temporary table named like the stored one would hide it from every
// later statement of the connection.
inline constexpr const char* kBomSnapWork = "MF_BomItemSnapTmp";

// Fills the work table with the structure of the bill `bomSid`, level by level down to
// MaxBomLevel levels, and with `save` replaces the bill's stored snapshot (its component,
// document and process rows) in one transaction.  A bill that contains its own product at any
// depth is refused before anything is built, naming the path.  At the level limit, or when a
// level's quantities overflow, it keeps the levels built so far and says so.
void BuildBomSnapshot(Session& s, int bomSid, bool save);

// Component quantities of the rows of `sourceTable` (columns Mid, Sn, mfSerID, Qty; empty: the
// item table of module `modCode`), restricted to document `docId` (0: all rows), from the
// stored snapshots of approved bills: the bill named by the rows' column `bomColumn`, or
// without one the product's bill valid at `date` (invalid date: the bill without an expiry).
// calType 0 takes the direct components, 1 all levels.  Fills the temporary tables
// Bom_Dosage and Bom_byProduct.  Returns false with `lastError` (shown unless `silent`) when
// an item has not the number of bills its mode needs, and then leaves both tables empty.
bool CreateDosageFromBom(Session& s, int modCode, int docId, bool silent, const QString& bomColumn, const QString& sourceTable,
                         int calType, const QDate& date, QString* lastError = nullptr);

// The differences between two structures of a bill, each a stored snapshot (the bill's Sid)
// or, with 0, the latest structure of `latestSid` built on the fly: into the temporary table
// Bom_Compare (Kind 1 "删除的物料" only in A, 2 "新增加物料" only in B, 3 "修改用量单位",
// 4 "修改用量或损耗" with A minus B), ordered by kind and code; the two structures stand in
// ItemSnapA and ItemSnapB.  The same structure twice is refused.
void CompareBomSnapshots(Session& s, int sidA, int sidB, int latestSid);

} // namespace kv
