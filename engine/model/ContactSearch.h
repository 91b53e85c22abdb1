#pragma once

#include <string>
#include <utility>
#include <vector>

class CMekonData;
class Contact;

// The contact operations of a run on a model's contacts, point-contact nodes and pair lists.

// Whether the contact search asks a about b: different ids, one element control, whose ECContact
// lets the two groups touch, and (for two contacts of one kind) no node of one held against the
// other and no node shared.
bool CanTestContactPair(const CMekonData& model, const Contact& a, const Contact& b);

// A line contact and a triangle contact are never tested against each other. For every
// contact control under which a line contact and a triangle contact may touch (their groups
// active in it), the first such pair in ascending ids: (control name, line id, triangle id).
struct MixedContactPair {
    std::string control;
    int line = 0;
    int triangle = 0;
};
std::vector<MixedContactPair> UntestedMixedContactPairs(const CMekonData& model);

// The pairs of contact ids (smaller first, ascending) of one kind whose current positions may
// touch: their boxes overlap. Contacts with a missing node or a position that is not finite take
// no part, as they cannot be tested.
std::vector<std::pair<int, int>> FindNearContactPairs(const CMekonData& model);

// The smallest fraction of the step at which a node first crosses a contact, over the admissible
// pairs, leaving out pairs in the model's pair lists and nodes already held; 1.0 when there is none
// (the outputs are then untouched). Otherwise `node` is the crossing node, value1 and value2 the
// pair's two ECContact values, and the node is recorded in the model's point-contact nodes with the
// contact it crossed.
double FindFirstContact(CMekonData& model, int& node, double& value1, double& value2);

// Frees every held node whose position has slid off its contact: deletes its constraint
// "PointContact_<node>_<contact>" (in 3D its friction partner first), logs "Deleting Constraint
// <name>", removes the pair from the point-contact nodes and appends it to the first pair list.
// Returns the number released.
int ReleasePointContacts(CMekonData& model);

// "PointContact_<node>_<contact>".
std::string PointContactName(int nodeId, int contactId);
