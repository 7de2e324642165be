#pragma once
// What a module file includes: the base windows, the declarations, the short string literals
// and the one declaration that registers a window class for its module code.
//
// A module is one source file without a header.  Its class takes (Session&, int code) and
// passes both to its base; the code is written once, in the registration beside the class:
//
//   class TfrmSys_EventLog : public TqryBaseForm {
//   public:
//       TfrmSys_EventLog(Session& s, int code) : TqryBaseForm(s, code)
//       {
//           from(u"sys_Eventlog A left join sys_User B on A.UserCode=B.UserCode"_s);
//           columns().column(u"A.LogDateTime"_s, u"时间"_s, 140).column(u"B.CDesc as UserName"_s, u"用户名称"_s, 90);
//           useCodeBox(u"用户："_s, u"Select UserCode as Code,CDesc as Name from Sys_User"_s, u"A.UserCode"_s);
//           useDatePanel(u"A.LogDateTime"_s, -6);
//       }
//   };
//   KV_MODULE(100140, TfrmSys_EventLog);
//
// A class derived from the list base registers as the module's list window, one derived from
// the edit base as its edit window, any other widget as the window of a module that has
// neither (it gets the module code as its "Tag").  A dialog that belongs to no module (the
// password change, the user profile) registers with KV_WINDOW(Class) instead and is opened
// by its class name.
#include "core/Session.h"
#include "engine/Declare.h"
#include "forms/EditBaseForm.h"
#include "forms/QryBaseForm.h"
#include "forms/Windows.h"

#include <QtCore/QString>
#include <type_traits>

namespace kv {

using namespace Qt::StringLiterals;

template <class T>
void registerWindow(int code, const QString& className = {}, bool builtIn = false)
{
    auto& r = WindowRegistry::instance();
    if constexpr (std::is_base_of_v<TqryBaseForm, T>) {
        r.list(code, [](Session& s, int c) -> TqryBaseForm* { return new T(s, c); }, className, builtIn);
    } else if constexpr (std::is_base_of_v<TEditBaseForm, T>) {
        r.edit(code, [](Session& s, int c) -> TEditBaseForm* { return new T(s, c); }, className, builtIn);
    } else {
        static_assert(std::is_base_of_v<QWidget, T>, "a module window is a widget");
        r.other(
            code,
            [](Session& s, int c) -> QWidget* {
                QWidget* w = new T(s, c);
                w->setProperty("Tag", c);
                return w;
            },
            className, builtIn);
    }
}

// A window of no module, opened by its class name (execNamedWindow).
template <class T>
void registerNamedWindow(const QString& className)
{
    static_assert(std::is_base_of_v<QWidget, T>, "a window is a widget");
    WindowRegistry::instance().named(className, [](Session& s, int c) -> QWidget* { return new T(s, c); });
}

} // namespace kv

// Registers Class as a window of module `code` when the program starts.
#define KV_MODULE(code, Class) \
    [[maybe_unused]] static const bool kvModule_##Class = (::kv::registerWindow<Class>((code), QStringLiteral(#Class), true), true)

// Registers Class as a window of no module, which the main window opens by its name.
#define KV_WINDOW(Class) \
    [[maybe_unused]] static const bool kvWindow_##Class = (::kv::registerNamedWindow<Class>(QStringLiteral(#Class)), true)
