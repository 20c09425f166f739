// A small reader of the XML the notation tests compare: elements with their
// attributes and text, comments, declarations and the doctype passed over.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace melo::testing {

// Turns XML text into a tree of elements and the tree into lines that tests can compare. Parsing
// goes through the text once, keeping a stack of the elements still open; each parent owns its
// children, and the stack only points at them. Flattening then walks the tree depth first, parents
// before children.
struct XmlNode {
    std::string name;
    std::map<std::string, std::string> attributes;
    std::string text;  // trimmed
    std::vector<std::unique_ptr<XmlNode>> children;

    // Looks at direct children only and returns the first match, or null; an empty id accepts any.
    // The tree keeps ownership of the result.
    const XmlNode* child(const std::string& child_name, const std::string& id = {}) const {
        for (const auto& c : children) {
            const auto it = c->attributes.find("id");
            if (c->name == child_name && (id.empty() || (it != c->attributes.end() && it->second == id)))
                return c.get();
        }
        return nullptr;
    }
};

namespace xml_detail {

inline std::string trimmed(const std::string& s) {
    const auto a = s.find_first_not_of(" \t\r\n");
    // substr would throw on a start of npos, so blank text returns early.
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

inline std::string unescaped(const std::string& s) {
    std::string out;
    // A single pass, so replaced text is not read again: "&amp;lt;" becomes "&lt;", not "<".
    // Entities other than these four become "?".
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            out += s[i];
            continue;
        }
        const std::size_t semi = s.find(';', i);
        const std::string entity = s.substr(i + 1, semi - i - 1);
        out += entity == "amp"    ? "&"
               : entity == "lt"   ? "<"
               : entity == "gt"   ? ">"
               : entity == "quot" ? "\""
                                  : "?";
        i = semi;
    }
    return out;
}

inline void parse_tag(const std::string& tag, XmlNode& node) {
    std::size_t i = tag.find_first_of(" \t\r\n/");
    node.name = tag.substr(0, i);
    // For measure number="1", the name ends at 7, '=' is at 14 and the quotes are at 15 and 17,
    // giving number = 1; i becomes 18, the tag's size, and the loop ends. The slash of a
    // self-closing tag has no '=' after it and ends it too.
    while (i != std::string::npos && i < tag.size()) {
        const std::size_t eq = tag.find('=', i);
        if (eq == std::string::npos) break;
        const std::string key = trimmed(tag.substr(i, eq - i));
        const std::size_t open = tag.find('"', eq);
        const std::size_t close = tag.find('"', open + 1);
        node.attributes[key] = unescaped(tag.substr(open + 1, close - open - 1));
        i = close + 1;
    }
}

}  // namespace xml_detail

// The document's root element; null when the text is not well formed.
inline std::unique_ptr<XmlNode> parse_xml(const std::string& text) {
    std::vector<XmlNode*> open;
    std::unique_ptr<XmlNode> root;
    std::string pending;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] != '<') {
            pending += text[i++];
            continue;
        }
        // Tested before the general search for '>', since a comment may contain one. pending is
        // kept, so text on both sides of a comment joins up.
        if (text.compare(i, 4, "<!--") == 0) {
            i = text.find("-->", i) + 3;
            continue;
        }
        const std::size_t end = text.find('>', i);
        if (end == std::string::npos) return nullptr;
        const std::string tag = text.substr(i + 1, end - i - 1);
        i = end + 1;
        if (tag[0] == '?' || tag[0] == '!') continue;
        if (tag[0] == '/') {
            if (open.empty() || open.back()->name != tag.substr(1)) return nullptr;
            // Each opening tag clears pending, so an element with children keeps only the text
            // after its last child: <a>x<b/>y</a> gives "y".
            open.back()->text = xml_detail::unescaped(xml_detail::trimmed(pending));
            open.pop_back();
            pending.clear();
            continue;
        }
        auto node = std::make_unique<XmlNode>();
        xml_detail::parse_tag(tag, *node);
        // Taken before the move; the node itself stays put when its owner changes, so the pointer
        // holds.
        XmlNode* raw = node.get();
        if (open.empty()) {
            // A second top-level element is refused.
            if (root) return nullptr;
            root = std::move(node);
        } else {
            open.back()->children.push_back(std::move(node));
        }
        pending.clear();
        // A self-closing element gets no closing tag, so it must not go on the stack.
        if (tag.back() != '/') open.push_back(raw);
    }
    return open.empty() ? std::move(root) : nullptr;
}

// Every element of a tree, one line each in document order: its path from
// `node`, its attributes and its text ("measure[number=1]/note/pitch/step = C").
inline void flatten(const XmlNode& node, const std::string& parent, std::vector<std::string>& out) {
    std::string path = parent.empty() ? node.name : parent + "/" + node.name;
    if (!node.attributes.empty()) {
        path += "[";
        bool first = true;
        // The map iterates in key order, so the order of attributes in the source makes no
        // difference.
        for (const auto& [k, v] : node.attributes) {
            if (!first) path += ' ';
            path += k;
            path += '=';
            path += v;
            first = false;
        }
        path += "]";
    }
    out.push_back(node.text.empty() ? path : path + " = " + node.text);
    for (const auto& c : node.children) flatten(*c, path, out);
}

inline std::vector<std::string> flattened(const XmlNode& node) {
    std::vector<std::string> out;
    flatten(node, "", out);
    return out;
}

}  // namespace melo::testing
