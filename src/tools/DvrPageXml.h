#pragma once

// How a DVR page sent as XML is read: by an XML reader, as browsers read it.
// The reader's work is not linear in every document (declared attributes
// given to every element, thousands of attributes on one tag), so it runs in
// the parser's process (DvrParseProcess.h), within the same bounds as the
// HTML parser: it takes no memory but the process's region, and touches
// nothing else.

#include <cstddef>

namespace qev::dvr {

// The memory the reader works in: taken from the parser's region and never
// given back. `allocate` does not return when the region is spent.
struct XmlMemory {
    void* (*allocate)(void* userdata, size_t size);
    void* userdata;
};

struct XmlReading {
    enum class Kind : int {
        // A page in XHTML's namespace: `html` holds its elements spelled as
        // HTML, in UTF-8, for the HTML parser and the writer.
        Page,
        // Another XML document: it shows as its own text.
        Document,
        // No XML document: read as HTML instead.
        NotWellFormed,
    };
    Kind kind = Kind::NotWellFormed;
    const char* html = nullptr;
    size_t htmlSize = 0;
    // The reading stopped at one of this program's bounds (the start of the
    // document it was given, what a page may grow to, what entities may
    // expand to): what fitted is there.
    bool cut = false;
};

// Reads `size` bytes of UTF-8 as XML. `whole` when they are the whole
// document; otherwise a document that reads well up to their end is taken as
// cut there, not as one that is not well-formed. `salt`, not zero, seeds the
// reader's hashing.
XmlReading readXml(const char* utf8, size_t size, bool whole, unsigned long salt, XmlMemory memory);

} // namespace qev::dvr
