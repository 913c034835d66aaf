#pragma once

#include "Foundation/NSDictionary.h"
#include "Foundation/NSURL.h"

#include <mutex>
#include <string>

// A folder of the app's code and resources. The main bundle is the folder
// that holds the running executable, as an app bundle on the device is.
class NSBundle final : public objc::Object {
public:
    static Ref<NSBundle> mainBundle();
    static Ref<NSBundle> bundleWithPath(std::string path);
    // Points mainBundle at another folder, for a test that runs in-process.
    static void setMainBundlePathForTesting(std::string path);

    const std::string& bundlePath() const { return m_path; }
    // The file URL of name.extension directly inside the bundle, or nil when there is no such file.
    RefPtr<NSURL> URLForResource_withExtension(std::string_view name, std::string_view extension) const;
    // The information property list, Info.plist; empty when it is missing or unreadable.
    RefPtr<NSDictionary> infoDictionary() const;
    objc::Object* objectForInfoDictionaryKey(std::string_view key) const;
    // A boolean switch in Info.plist; `whenAbsent` when the key is missing or
    // does not hold a boolean.
    bool boolForInfoDictionaryKey(std::string_view key, bool whenAbsent) const;
    std::string bundleIdentifier() const;

private:
    explicit NSBundle(std::string path)
        : m_path(std::move(path))
    {
    }

    std::string m_path;
    mutable std::once_flag m_infoOnce;
    mutable RefPtr<NSDictionary> m_info;
};
