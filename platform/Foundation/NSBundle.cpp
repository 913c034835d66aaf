/*
 * Finds resources and Info.plist settings for a bundle folder. The main bundle is the executable's
 * folder, or a path set for testing; it is cached and rebuilt whenever that path changes. Each
 * bundle parses its Info.plist once, on first use, and every setting lookup reads that parsed
 * dictionary.
 */
#include "Foundation/NSBundle.h"

#include "Foundation/NSLog.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/NSString.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

// Never destroyed: another thread may still look up a resource while the
// process exits.
static std::mutex& s_mainBundleLock = *new std::mutex;
// Empty means no override: the executable's folder is used.
static std::string& s_mainBundlePathOverride = *new std::string;
static RefPtr<NSBundle>& s_mainBundle = *new RefPtr<NSBundle>;

// The executable does not move while it runs: look it up once.
static const std::string& executableFolder()
{
    static const std::string folder = [] {
        std::error_code error;
        auto executable = fs::read_symlink("/proc/self/exe", error);
        // When /proc/self/exe cannot be read, the working directory at the first call stands in.
        return error ? fs::current_path().string() : executable.parent_path().string();
    }();
    return folder;
}

Ref<NSBundle> NSBundle::mainBundle()
{
    std::scoped_lock locker(s_mainBundleLock);
    auto& path = s_mainBundlePathOverride.empty() ? executableFolder() : s_mainBundlePathOverride;
    // Comparing paths lets setMainBundlePathForTesting take effect on the next call; the new
    // bundle parses its own Info.plist.
    if (!s_mainBundle || s_mainBundle->bundlePath() != path)
        s_mainBundle = bundleWithPath(path);
    return *s_mainBundle;
}

Ref<NSBundle> NSBundle::bundleWithPath(std::string path)
{
    return adoptRef(new NSBundle(std::move(path)));
}

void NSBundle::setMainBundlePathForTesting(std::string path)
{
    std::scoped_lock locker(s_mainBundleLock);
    s_mainBundlePathOverride = std::move(path);
}

RefPtr<NSURL> NSBundle::URLForResource_withExtension(std::string_view name, std::string_view extension) const
{
    std::string fileName(name);
    if (!extension.empty())
        fileName.append(".").append(extension);
    // A name with '/' or NUL would leave the folder or cut the path short; an empty name with no
    // extension would name the folder itself.
    if (fileName.empty() || fileName.find_first_of(std::string_view("/\0", 2)) != std::string::npos)
        return nullptr;
    auto path = fs::path(m_path) / fileName;
    std::error_code error;
    if (!fs::is_regular_file(path, error))
        return nullptr;
    return NSURL::fileURLWithPath(fs::absolute(path, error).string());
}

RefPtr<NSDictionary> NSBundle::infoDictionary() const
{
    std::call_once(m_infoOnce, [this] {
        std::ifstream file(fs::path(m_path) / "Info.plist", std::ios::binary);
        std::stringstream bytes;
        bytes << file.rdbuf();
        RefPtr<NSError> error;
        auto list = NSPropertyListSerialization::propertyListWithData(bytes.str(), &error);
        m_info = dynamicDowncast<NSDictionary>(list);
        // A missing file leaves the stream failed and goes unlogged; only a file that exists but
        // gives no dictionary is reported.
        if (file && !m_info)
            NSLog("Info.plist is not a readable property list dictionary ("
                + (error ? error->localizedDescription() : "its root is not a dictionary")
                + "); every setting in it keeps its default.");
        // An empty dictionary replaces a failed read, so later lookups never see null.
        if (!m_info)
            m_info = NSDictionary::create();
    });
    return m_info;
}

objc::Object* NSBundle::objectForInfoDictionaryKey(std::string_view key) const
{
    return infoDictionary()->objectForKey(key);
}

bool NSBundle::boolForInfoDictionaryKey(std::string_view key, bool whenAbsent) const
{
    auto* value = dynamicDowncast<NSNumber>(objectForInfoDictionaryKey(key));
    // Only a boolean NSNumber counts; a plain number such as 1 falls back to whenAbsent.
    return value && value->isBoolean() ? value->boolValue() : whenAbsent;
}

std::string NSBundle::bundleIdentifier() const
{
    auto* identifier = infoDictionary()->objectForKey<NSString>("CFBundleIdentifier");
    return identifier ? identifier->string() : std::string();
}
