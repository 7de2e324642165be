#pragma once
// The numbering records (module 100130, only the built-in sys): one row per document module
// with its number template, counter and document settings, listed by module group.
#include "framework/QryBaseForm.h"

namespace kv {

class TfrmDocNum : public TqryBaseForm {
    Q_OBJECT
public:
    explicit TfrmDocNum(Session& s);

protected:
    void BuildConditions(bool requery) override;
};

} // namespace kv
