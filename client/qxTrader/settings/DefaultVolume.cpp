/*
 * Holds one global table of order volumes by product and instrument, plus a fallback volume, and
 * moves both between memory and a per-user XML file. Loading merges into the table, so entries
 * already there win, while the fallback is overwritten. Saving writes the table out whole, and
 * lookups read memory alone.
 */
#include "settings/DefaultVolume.h"

#include <glog/logging.h>

#include "core/XmlDocumentFile.h"

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

const char* const ALL_INSTRUMENTS_ID = "\xC8\xAB\xB2\xBF";  // 全部

// SaveDefaultOrderVolume passes on the result of SaveXmlDocumentOver as it is, so the two codes
// have to stay equal.
static_assert(DEFAULT_VOLUME_DAMAGED == XML_FILE_DAMAGED);

std::map<std::string, TProductVolume> g_DefaultVolumes;
int g_nOtherDefaultVolume = 1;

std::string GetDefaultVolumePath(const std::string& userId) {
    if (userId.find('/') != std::string::npos) return {};
    return "customize/DefaultOrderVolume_" + userId + ".xml";
}

int LoadDefaultOrderVolume(const std::string& userId) {
    const std::string path = GetDefaultVolumePath(userId);
    XMLDocument doc;
    // A refused user id is treated like a missing file and ends in -1.
    const TXmlLoadResult loaded = path.empty() ? XML_MISSING : LoadXmlDocument(path, doc);
    if (loaded != XML_LOADED) {
        LOG(ERROR) << "加载用户默认下单量文件(" << path << ")失败";
        return loaded == XML_MALFORMED ? DEFAULT_VOLUME_DAMAGED : -1;
    }
    const XMLElement* root = doc.FirstChildElement();
    if (!root) {
        LOG(ERROR) << "用户默认下单量文件(" << path << ")中根节点不存在";
        return -1;
    }
    try {
        for (const XMLElement* product = root->FirstChildElement("Product"); product;
             product = product->NextSiblingElement("Product")) {
            const char* id = product->Attribute("id");
            const int volume = ParseLeadingInt(product->Attribute("value"));
            // An empty or absent id marks the fallback volume; if several such elements occur, the
            // last one counts.
            if (!id || !*id) {
                g_nOtherDefaultVolume = volume;
                continue;
            }
            // The first value for an id stays, both within a file and across loads. A product
            // already present keeps its volume, but instruments it does not have yet are still
            // added to it below.
            auto inserted = g_DefaultVolumes.try_emplace(id);
            TProductVolume& entry = inserted.first->second;
            if (inserted.second) {
                entry.ProductID = id;
                entry.volume = volume;
            }
            for (const XMLElement* instrument = product->FirstChildElement("Instrument");
                 instrument; instrument = instrument->NextSiblingElement("Instrument")) {
                // An instrument without an id is noted under the empty key.
                const char* instrumentId = instrument->Attribute("id");
                if (!instrumentId) instrumentId = "";
                auto added = entry.instruments.try_emplace(instrumentId);
                if (added.second) {
                    added.first->second.InstrumentID = instrumentId;
                    added.first->second.volume = ParseLeadingInt(instrument->Attribute("value"));
                }
            }
        }
    } catch (...) {
        // What was read so far stays.
    }
    return 0;
}

int SaveDefaultOrderVolume(const std::string& userId) {
    const std::string path = GetDefaultVolumePath(userId);
    if (path.empty()) return -1;
    try {
        XMLDocument doc;
        doc.InsertEndChild(doc.NewDeclaration());
        XMLElement* root = doc.NewElement("DefaultVolumeCfg");
        doc.InsertEndChild(root);
        for (const auto& [productId, product] : g_DefaultVolumes) {
            XMLElement* element = root->InsertNewChildElement("Product");
            element->SetAttribute("id", productId.c_str());
            element->SetAttribute("value", product.volume);
            for (const auto& [instrumentId, instrument] : product.instruments) {
                XMLElement* child = element->InsertNewChildElement("Instrument");
                child->SetAttribute("id", instrumentId.c_str());
                child->SetAttribute("value", instrument.volume);
            }
        }
        // Load recognises the fallback volume by this empty id.
        XMLElement* other = root->InsertNewChildElement("Product");
        other->SetAttribute("id", "");
        other->SetAttribute("value", g_nOtherDefaultVolume);
        // The present file is parsed again just for its result, which tells SaveXmlDocumentOver
        // what it is about to replace; the parsed content is not used.
        XMLDocument current;
        return SaveXmlDocumentOver(doc, path, LoadXmlDocument(path, current));
    } catch (...) {
        return -1;
    }
}

int GetDefaultOrderVolume(const std::string& productId, const std::string& instrumentId) {
    const auto product = g_DefaultVolumes.find(productId);
    if (product == g_DefaultVolumes.end()) return g_nOtherDefaultVolume;
    // An instrument's own entry counts even when it is 0, whereas a product volume of 0 means
    // none. With product volume 5, an instrument entered as 0 gives 0 and one without an entry
    // gives 5.
    const auto instrument = product->second.instruments.find(instrumentId);
    if (instrument != product->second.instruments.end()) return instrument->second.volume;
    if (product->second.volume != 0) return product->second.volume;
    return g_nOtherDefaultVolume;
}
