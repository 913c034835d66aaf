#pragma once

#include "objc/Object.h"
#include "objc/RefPtr.h"

#include <string>

// An absolute URL of any scheme. It keeps the text it was made from, so its
// absolute string is that text unchanged.
class NSURL final : public objc::Object {
public:
    // Nil unless the text is an absolute URL: a scheme, a colon, and only
    // characters that may stand in a URL, percent escapes well formed.
    static RefPtr<NSURL> URLWithString(std::string_view);
    static RefPtr<NSURL> fileURLWithPath(std::string_view absolutePath);

    const std::string& absoluteString() const { return m_string; }
    // Whether the scheme, in any case, is `lowercaseScheme`; without building the scheme.
    bool hasScheme(std::string_view lowercaseScheme) const;
    bool isFileURL() const { return hasScheme("file"); }
    // The file system path of a file URL, percent escapes decoded.
    std::string path() const;
    std::string lastPathComponent() const;

private:
    explicit NSURL(std::string string)
        : m_string(std::move(string))
    {
    }
    std::string m_string;
};
