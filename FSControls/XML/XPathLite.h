// The small path language of SelectNodes and SelectSingleNode.
#pragma once
#include "FSxmldom.h"
#include <memory>

namespace fsxml {

enum TXPathPredicateKind : uint8_t {
    pkEquals = 0, pkNotEquals = 1, pkHasValue = 2, pkMissing = 3, pkSelectAttribute = 4, pkPosition = 5
};

class TXPathPredicate {
public:
    String Name;
    String Value;
    TXPathPredicateKind Kind = pkEquals;
};

class TXPathMatch {
public:
    explicit TXPathMatch(const String &Step);
    std::vector<std::unique_ptr<TXPathPredicate>> Predicates;
    String Name;
    bool Descendant = false;
};

class TXPathLite {
public:
    explicit TXPathLite(const String &Path);
    // Nodes the path selects below Start; stops after the first step that fills the result
    // when FirstOnly is set.
    TXMLNodeVector Evaluate(TXMLNode *Start, bool FirstOnly);
    std::vector<std::unique_ptr<TXPathMatch>> Steps;
};

} // namespace fsxml

using namespace fsxml;
