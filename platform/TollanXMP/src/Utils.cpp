// Whole-object utilities: appending, templates, removal and subtree copies.
#include "Model.h"

#include <cstring>

using namespace TollanXMP::model;

namespace TollanXMP::core {

namespace {

bool IsStar(const char* s) { return s && std::strcmp(s, "*") == 0; }

// Returns the first property with the same namespace and name, or null. The pointer goes into the
// vector, so it is stale after an insertion or removal there.
Node* FindTop(std::vector<Node>& props, const Node& like)
{
    for (Node& p : props)
        if (p.ns == like.ns && p.name == like.name)
            return &p;
    return nullptr;
}

bool Internal(const Node& top) { return IsInternal(top.ns, top.name); }

// A copy of a template value without its empty parts; nothing when all is empty.
bool NonEmptyCopy(const Node& from, Node* out)
{
    // On false, out has not been touched, so callers add the copy only on true.
    if (IsEmptyValue(from))
        return false;
    *out = from;
    // Only structures are thinned, field by field and at every depth. An array that counts as not
    // empty is copied whole, with its items as they are.
    if (from.IsStruct()) {
        out->children.clear();
        for (const Node& f : from.children) {
            Node copy;
            if (NonEmptyCopy(f, &copy))
                out->children.push_back(std::move(copy));
        }
    }
    return true;
}

// The action bits in decoded form. ApplyTemplate sets replace whenever deleteEmpty is set, so
// deleteEmpty does not occur alone.
struct Actions {
    bool add, replace, deleteEmpty;
};

// Merges a template value into a working value that both hold.
void ApplyBoth(Node& work, const Node& tpl, const Actions& a, bool* deleteWork)
{
    *deleteWork = false;
    // Without replacing, values already present stay. When both sides are structures, add mode
    // fills in the fields missing at this level; a field both have is left as it stands.
    if (!a.replace && !a.deleteEmpty) {
        if (a.add && work.IsStruct() && tpl.IsStruct()) {
            for (const Node& tf : tpl.children)
                if (!work.FindChild(tf.ns, tf.name)) {
                    Node copy;
                    if (NonEmptyCopy(tf, &copy))
                        work.children.push_back(std::move(copy));
                }
        }
        return;
    }
    // An empty template value never overwrites anything. It either asks for removal or has no
    // effect, depending on deleteEmpty. Removal is reported through deleteWork because the caller
    // owns the vector that holds the node.
    if (IsEmptyValue(tpl)) {
        *deleteWork = a.deleteEmpty;
        return;
    }
    if (work.IsStruct() && tpl.IsStruct()) {
        // Structures field by field.
        for (const Node& tf : tpl.children) {
            // Looked up afresh for each template field, since an insertion or removal in an
            // earlier round may have moved the children.
            Node* wf = work.FindChild(tf.ns, tf.name);
            if (!wf) {
                Node copy;
                if (a.add && NonEmptyCopy(tf, &copy))
                    work.children.push_back(std::move(copy));
                continue;
            }
            bool drop = false;
            ApplyBoth(*wf, tf, a, &drop);
            // The pointer's distance from the start of the vector gives the index to erase. wf is
            // not used after this.
            if (drop)
                work.children.erase(work.children.begin() + (wf - work.children.data()));
        }
        return;
    }
    // Simple values and arrays are replaced whole; the working name stays.
    std::string ns = work.ns, name = work.name;
    // The copy cannot fail here, since an empty template value has already returned. It overwrites
    // the whole node, which is why the names were saved first.
    NonEmptyCopy(tpl, &work);
    work.ns = ns;
    work.name = name;
}

// Inside a structure the template also has: drop the fields it lacks.
void ClearUnnamedFields(Node& work, const Node& tpl)
{
    if (!work.IsStruct() || !tpl.IsStruct())
        return;
    // The index moves on only past a field that is kept; after an erase the next field has slid
    // into the same place. Fields on both sides are searched in turn, so nested structures are
    // cleared too.
    for (size_t i = 0; i < work.children.size();) {
        const Node* tf = tpl.FindChild(work.children[i].ns, work.children[i].name);
        if (!tf) {
            work.children.erase(work.children.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        ClearUnnamedFields(work.children[i], *tf);
        ++i;
    }
}

} // namespace

void AppendProperties(XMPMetaRef sourceRef, XMPMetaRef destRef, XMP_OptionBits options)
{
    std::vector<Node> source = Object(sourceRef).props; // the two may be one object
    XMPMetaObject& dest = Object(destRef);
    bool all = options & kXMPUtil_DoAllProperties;
    for (Node& p : source) {
        // Internal properties are left out unless the caller asks for all of them.
        if (!all && Internal(p))
            continue;
        // The check sees properties appended earlier in this loop as well, so of two source
        // entries with one name the first wins. Appending an object to itself changes nothing,
        // since every name is found.
        if (FindTop(dest.props, p))
            continue; // the destination keeps its whole value
        dest.props.push_back(std::move(p));
    }
}

// Applies a template in two passes: first clearing what the template does not name, then merging
// what it does. The template is copied beforehand, so the result does not depend on the two
// references being different objects.
void ApplyTemplate(XMPMetaRef workingRef, XMPMetaRef templRef, XMP_OptionBits actions)
{
    std::vector<Node> tpl = Object(templRef).props;
    XMPMetaObject& work = Object(workingRef);
    bool all = actions & kXMPTemplate_IncludeInternalProperties;
    // Asking to delete on empty also turns on replacing; one bit is enough to get both.
    Actions a{(actions & kXMPTemplate_AddNewProperties) != 0,
              (actions & (kXMPTemplate_ReplaceExistingProperties | kXMPTemplate_ReplaceWithDeleteEmpty)) != 0,
              (actions & kXMPTemplate_ReplaceWithDeleteEmpty) != 0};

    if (actions & kXMPTemplate_ClearUnnamedProperties) {
        for (size_t i = 0; i < work.props.size();) {
            Node& p = work.props[i];
            // An internal property is passed over before the template is consulted, so it is not
            // cleared even when the template lacks it.
            if (!all && Internal(p)) {
                ++i;
                continue;
            }
            Node* tp = FindTop(tpl, p);
            if (!tp) {
                work.props.erase(work.props.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            // The property itself is kept because the template has it; only fields unknown to the
            // template go.
            ClearUnnamedFields(p, *tp);
            ++i;
        }
    }

    for (const Node& tp : tpl) {
        if (!all && Internal(tp))
            continue;
        // From here on a property is either new to the working object, and added only in add mode,
        // or held by both and merged by ApplyBoth.
        Node* wp = FindTop(work.props, tp);
        if (!wp) {
            Node copy;
            if (a.add && NonEmptyCopy(tp, &copy))
                work.props.push_back(std::move(copy));
            continue;
        }
        bool drop = false;
        ApplyBoth(*wp, tp, a, &drop);
        // ApplyBoth can only ask for removal; the erase happens here, after its last use of the
        // node.
        if (drop)
            work.props.erase(work.props.begin() + (wp - work.props.data()));
    }
}

// With a name, removes that one top-level property. Without one, removes those of the given
// namespace, or of every namespace when ns is null or empty. Internal properties survive both ways
// unless all are asked for.
void RemoveProperties(XMPMetaRef ref, const char* ns, const char* name, XMP_OptionBits options)
{
    XMPMetaObject& object = Object(ref);
    bool all = options & kXMPUtil_DoAllProperties;
    if (name && *name) {
        if (!ns || !*ns)
            Fail(kXMPErr_BadSchema, "a property name without its namespace");
        std::vector<Step> steps = ExpandPath(ns, name);
        // A path to a field or an item expands to more than one step and is refused before
        // anything is removed.
        if (steps.size() != 1)
            Fail(kXMPErr_BadXPath, std::string("RemoveProperties takes a top-level name, not \"") + name + "\"");
        // The test uses the expanded step and not the caller's text. An internal property is kept
        // silently, without an error.
        if (!all && IsInternal(steps[0].ns, steps[0].name))
            return;
        DeleteNode(object, steps);
        return;
    }
    std::string_view schema = ns ? ns : "";
    // An erase brings the next property to the same index, so i grows only when the current one
    // stays.
    for (size_t i = 0; i < object.props.size();) {
        const Node& p = object.props[i];
        bool inScope = schema.empty() || p.ns == schema;
        if (inScope && (all || !Internal(p)))
            object.props.erase(object.props.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
}

// Copies a property, a node inside one or a whole object to a place in the destination. The star
// stands for a whole object on either side. An existing target is an error unless
// kXMP_DeleteExisting is set.
void DuplicateSubtree(XMPMetaRef sourceRef, XMPMetaRef destRef, const char* sourceNS, const char* sourceRoot,
                      const char* destNS, const char* destRoot, XMP_OptionBits options)
{
    const XMPMetaObject& source = Object(sourceRef);
    XMPMetaObject& dest = Object(destRef);
    bool replace = options & kXMP_DeleteExisting;
    // The whole source is meant by a star as root, or by a star as namespace together with a null
    // or empty root.
    bool sourceAll = IsStar(sourceRoot) || (IsStar(sourceNS) && (!sourceRoot || !*sourceRoot));
    if (!sourceAll && (!sourceRoot || !*sourceRoot))
        Fail(kXMPErr_BadXPath, "empty source root");
    bool destDefault = !destRoot || !*destRoot;
    bool destAll = IsStar(destRoot) || (destDefault && sourceAll);
    // With no destination root the copy goes to the same path as in the source. A given destNS is
    // kept, so the same root can be placed under another namespace.
    if (destDefault && !sourceAll) {
        destRoot = sourceRoot;
        if (!destNS || !*destNS)
            destNS = sourceNS;
    }

    // The copy is taken first: source and destination may be one object.
    Node copy;
    // A whole object is treated as a structure whose fields are its top-level properties, so the
    // code below handles both kinds of source alike.
    if (sourceAll) {
        copy.options = kXMP_PropValueIsStruct;
        copy.children = source.props;
    } else {
        const Node* n = FindNode(source, ExpandPath(sourceNS, sourceRoot));
        if (!n)
            Fail(kXMPErr_BadXPath, std::string("no source \"") + sourceRoot + "\" to copy");
        copy = *n;
    }

    if (destAll) {
        if (!copy.IsStruct())
            Fail(kXMPErr_BadXPath,
                 std::string("only a structure can become a whole object: \"") + (sourceRoot ? sourceRoot : "") + "\"");
        // Clashes are looked for before the first change, so a failure leaves the destination as
        // it was.
        for (const Node& f : copy.children)
            if (!replace && FindTop(dest.props, f))
                Fail(kXMPErr_BadParam, "destination property " + PrefixOrRegister(f.ns) + ":" + f.name + " exists");
        // Properties with the same name are replaced in place and keep their position; the rest go
        // to the end. Destination properties that the copy does not name remain.
        for (Node& f : copy.children) {
            if (Node* old = FindTop(dest.props, f))
                *old = std::move(f);
            else
                dest.props.push_back(std::move(f));
        }
        return;
    }

    std::vector<Step> steps = ExpandPath(destNS, destRoot);
    // This check has to come before FindOrCreateNode, which would create the target and so make it
    // exist in any case.
    if (FindNode(dest, steps)) {
        if (!replace)
            Fail(kXMPErr_BadParam, std::string("destination \"") + destRoot + "\" exists");
    }
    Node* target = FindOrCreateNode(dest, steps);
    // The assignment below brings in the source's name, so the target's own is saved and put back.
    // A copy of one property under another path thus takes the name of its new place.
    std::string ns = target->ns, name = target->name;
    std::vector<Node> keepQuals;
    // An array item keeps its language when it is replaced from a whole object.
    if (sourceAll && target->name == kItemName)
        keepQuals = target->quals;
    *target = std::move(copy);
    target->ns = ns;
    target->name = name;
    // A whole object has no qualifiers of its own, so the target gets the saved ones, or none if
    // it is not an item. The flags are then set again, because the copied options know nothing of
    // them. A copied node, by contrast, brings its own qualifiers.
    if (sourceAll) {
        target->quals = std::move(keepQuals);
        target->FixQualifierFlags();
    }
    // Whether a node is a qualifier depends on where it now stands, not on where it came from, so
    // the flag is cleared and then set from the last step of the destination path.
    target->options &= ~kXMP_PropIsQualifier;
    if (steps.back().kind == StepKind::Qualifier)
        target->options |= kXMP_PropIsQualifier;
}

} // namespace TollanXMP::core
