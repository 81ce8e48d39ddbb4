#include "tests/soak/abusive_messages.h"

namespace hookhelper {

namespace {

// Bytes the helper must read as a request with this reply.
CheckedMessage answered(std::u16string_view text, int32_t reply, bool withNul = true) {
    return {messageBytes(text, withNul), reply, true};
}

// Bytes that are no request: the helper sends its previous reply again.
CheckedMessage repeated(std::vector<uint8_t> bytes) { return {std::move(bytes), std::nullopt, true}; }
CheckedMessage repeated(std::u16string_view text) { return repeated(messageBytes(text)); }

}  // namespace

// A title that no window has leaves the level match of every top-level window,
// and the closest area wins: 800,600 is the main window's, 300,200 the other's.
std::vector<CheckedMessage> loneSurrogateMessages(const SceneAnswers& scene) {
    const std::u16string id = decimalText(scene.processId);
    std::u16string surrogatesOnly(2000, u'\xD800');
    for (size_t index = 1; index < surrogatesOnly.size(); index += 3) surrogatesOnly[index] = u'\xDFFF';
    return {
        answered(u"GetClosestWin " + id + u" 800,600,Ma\xD800in", scene.main),
        answered(u"GetClosestWin " + id + u" 300,200,Other\xDC00", scene.other),
        answered(u"GetClosestWin " + id + u"\xD800 640,480,Settings", scene.settings),
        // Width and height without a digit read as 0; the title alone decides.
        answered(u"GetClosestWin " + id + u" \xD800,\xDC00,Main", scene.main),
        answered(u"GetClosestWin " + id + u" 640,480,Settings" + u'\0' + u"\xD800\xD800\xDC00", scene.settings),
        // A process id without a digit names no process.
        answered(u"GetClosestWin \xDBFF" + id + u" 800,600,Main", 0),
        repeated(u"\xD800GetClosestWin " + id + u" 800,600,Main"),
        repeated(u"GetClosestWin\xDFFF " + id + u" 800,600,Main"),
        repeated(messageBytes(surrogatesOnly, false)),
    };
}

std::vector<CheckedMessage> nulMessages(const SceneAnswers& scene) {
    const std::u16string id = decimalText(scene.processId);
    const std::u16string mainRequest = u"GetClosestWin " + id + u" 800,600,Main";

    std::vector<uint8_t> shifted = messageBytes(mainRequest);
    shifted.insert(shifted.begin() + 7, 0);  // every later code unit is cut across

    std::vector<uint8_t> oddLength = messageBytes(u"GetClosestWin " + id + u" 300,200,Other");
    oddLength.push_back('A');  // half a code unit after the NUL

    std::vector<uint8_t> halfNul = messageBytes(u"GetClosestWin " + id + u" 640,480,Settings", false);
    halfNul.push_back(0);  // a lone NUL byte: no whole code unit, so no terminator

    std::u16string wholeBuffer = mainRequest;
    wholeBuffer.resize(requestBufferBytes / 2, u' ');

    return {
        // The keyword alone: no process id, no window.
        answered(u"GetClosestWin" + std::u16string(1, u'\0') + u" " + id + u" 800,600,Main", 0),
        // The specification cut off: width and height 0, no title; the smallest top-level window wins.
        answered(u"GetClosestWin " + id + u'\0' + u" 800,600,Main", scene.other),
        answered(u"GetClosestWin " + id + u" 800,600,Ma" + u'\0' + u"in", scene.main),
        answered(u"GetClosestWin " + id + u" 640,480,Settings" + u'\0' + u'\0' + u"x", scene.settings),
        {oddLength, scene.other, true},
        {halfNul, scene.settings, true},
        answered(wholeBuffer, scene.main, false),
        repeated(u"GetClosest" + std::u16string(1, u'\0') + u"Win " + id + u" 800,600,Main"),
        repeated(u'\0' + mainRequest),
        repeated(std::move(shifted)),
        repeated(std::vector<uint8_t>(requestBufferBytes, 0)),
        repeated(std::vector<uint8_t>(1, 0)),
        repeated(std::vector<uint8_t>(3, 0)),
    };
}

std::vector<uint8_t> oversizedMessage(const SceneAnswers& scene, size_t size) {
    std::vector<uint8_t> bytes = messageBytes(u"GetClosestWin " + decimalText(scene.processId) + u" 800,600,Main");
    while (bytes.size() < size) bytes.push_back(bytes.size() % 2 == 0 ? ' ' : 0);
    bytes.resize(size);
    return bytes;
}

std::vector<uint8_t> randomBytes(std::mt19937& random, size_t size) {
    std::uniform_int_distribution<int> anyByte(0, 255);
    std::vector<uint8_t> bytes(size);
    for (uint8_t& value : bytes) value = static_cast<uint8_t>(anyByte(random));
    if (size >= 2 && (bytes[1] == 0 && (bytes[0] == ' ' || bytes[0] == 'G'))) bytes[1] = 1;
    return bytes;
}

}  // namespace hookhelper
