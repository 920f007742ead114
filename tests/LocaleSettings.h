#pragma once
// The regional settings of one test case: LC_ALL, LC_NUMERIC and LANG as
// given (null: unset) and the tests' own locales in LOCPATH; the settings
// before come back when it ends.
#include <QByteArray>
#include <QtGlobal>

#include <array>
#include <optional>

class LocaleSettings {
public:
    LocaleSettings(const char* all, const char* numeric, const char* lang)
    {
        const char* values[] = {all, numeric, lang, QUORVEL_TEST_LOCALES};
        for (size_t i = 0; i < Names.size(); ++i) {
            if (qEnvironmentVariableIsSet(Names[i]))
                FBefore[i] = qgetenv(Names[i]);
            Set(Names[i], values[i]);
        }
    }
    ~LocaleSettings()
    {
        for (size_t i = 0; i < Names.size(); ++i)
            Set(Names[i], FBefore[i] ? FBefore[i]->constData() : nullptr);
    }
    LocaleSettings(const LocaleSettings&) = delete;
    LocaleSettings& operator=(const LocaleSettings&) = delete;

private:
    static void Set(const char* name, const char* value)
    {
        if (value)
            qputenv(name, QByteArray(value));
        else
            qunsetenv(name);
    }
    static constexpr std::array<const char*, 4> Names = {"LC_ALL", "LC_NUMERIC", "LANG", "LOCPATH"};
    std::array<std::optional<QByteArray>, 4> FBefore;
};
