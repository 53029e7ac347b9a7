#pragma once

// Generic load and save of one object graph as a boost serialization XML
// archive under the element "templateStruct". Include the header that
// declares the serialization of T before calling these.

#include <boost/archive/xml_iarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>
#include <boost/serialization/nvp.hpp>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "settings/ArchiveAllocations.h"
#include "core/AtomicFile.h"

// Failures of LoadFromXml.
constexpr int XML_STORE_MISSING = -1;  // no such file
// There, but it cannot be read as an archive of this record (cut, malformed,
// of a newer version, unreadable): keep it (KeepDamagedFile) before writing
// a fresh one.
constexpr int XML_STORE_DAMAGED = -2;

// Replaces `templateStruct` by the archive in the file `path`. Returns 0 on
// success, else XML_STORE_MISSING or XML_STORE_DAMAGED; on failure
// `templateStruct` is unchanged. Records reached through pointers must be
// QX_ARCHIVED_RECORD types.
template <class T>
int LoadFromXml(T& templateStruct, const std::string& path) {
    CArchiveAllocations allocations;
    try {
        std::ifstream in(path);
        if (!in) return errno == ENOENT ? XML_STORE_MISSING : XML_STORE_DAMAGED;
        T loaded;
        {
            boost::archive::xml_iarchive archive(in, 0);
            // The XML archive does not refuse a file of a newer format itself.
            if (archive.get_library_version() > boost::archive::BOOST_ARCHIVE_VERSION())
                return XML_STORE_DAMAGED;
            archive >> boost::serialization::make_nvp("templateStruct", loaded);
        }
        templateStruct = std::move(loaded);
        return 0;
    } catch (...) {
        // The archive and `loaded` are gone: what is left has no owner.
        allocations.DeleteUnowned();
        return XML_STORE_DAMAGED;
    }
}

// Writes `templateStruct` as an archive to `path`. Returns 0 on success and
// -1 on any failure; a failed save leaves the previous file whole.
template <class T>
int SaveToXml(const T& templateStruct, const std::string& path) {
    try {
        std::ostringstream out;
        {
            boost::archive::xml_oarchive archive(out, 0);
            archive << boost::serialization::make_nvp("templateStruct", templateStruct);
        }  // the archive writes its closing tag here
        if (!out) return -1;
        return WriteFileAtomically(path, out.view()) ? 0 : -1;
    } catch (...) {
        return -1;
    }
}
