/*
 * Holds the importer's Japanese interface texts and prepares them for display. A text is looked up
 * by id, its placeholders are filled with a name and a number, and the result can be cut to fit a
 * fixed buffer.
 */
#include "PixmoorReader/StringTable.h"

namespace PixmoorReader {

namespace {

struct Entry {
    int32_t id;
    const char16_t* text;
};

const Entry kStrings[] = {
    {105, u"\"%s\" をステージに読み込む"},
    {106, u"\"%s\" をライブラリに読み込む"},
    {108, u"テキストレイヤーをパスに変換できませんでした。テキストをビットマップに変換しています。"},
    {110, u"アセット"},
    {111, u"最後のドキュメント状態"},
    {114, u"編集可能なパスとレイヤースタイル"},
    {115, u"編集可能なレイヤースタイル付きのビットマップイメージ"},
    {116, u"\"%s\" のオプション :"},
    {118, u"結合ビットマップ"},
    {119, u"選択したレイヤーのオプション :"},
    {120, u"分割(&S)"},
    {121, u"レイヤーを結合"},
    {122,
     u"入力した名前は、別の Pixmoor レイヤー名と重複しているか互換性のない文字が使用されているので、有効な名前ではありません。入力した名前を変更してください。"},
    {123, u"警告"},
    {125, u"レイヤーの読み込みオプション :"},
    {130, u"このレイヤーの読み込み形式 :"},
    {131, u"これらのテキストレイヤーの読み込み形式 :"},
    {132, u"このシェイプレイヤーの読み込み形式 :"},
    {133, u"これらのシェイプレイヤーの読み込み形式 :"},
    {134, u"このイメージレイヤーの読み込み形式 :"},
    {135, u"これらのイメージレイヤーの読み込み形式 :"},
    {139, u"%s アセット"},
    {140, u"%s アセット %d"},
    {141, u"\"%s...\" のオプション :"},
};

} // namespace

// An unknown id gives an empty string, not an error.
std::u16string LoadString(int32_t id)
{
    for (const auto& e : kStrings)
        if (e.id == id)
            return e.text;
    return {};
}

std::u16string FormatString(const std::u16string& format, const std::u16string& text, int64_t number)
{
    std::u16string out = format;
    size_t s = out.find(u"%s");
    if (s != std::u16string::npos) {
        out.replace(s, 2, text);
        s += text.size();
    } else {
        s = 0;
    }
    // The search starts behind the inserted text, so a "%d" inside a layer name stays as it is:
    // "%s アセット %d" with "a%d" and 3 gives "a%d アセット 3".
    size_t d = out.find(u"%d", s);
    if (d != std::u16string::npos) {
        std::string n = std::to_string(number);
        out.replace(d, 2, std::u16string(n.begin(), n.end()));
    }
    return out;
}

std::u16string Truncated(std::u16string text, size_t capacity)
{
    // The capacity includes the terminator, so 5 leaves 4 units of text. Zero is handled first
    // because capacity - 1 would wrap to a huge value.
    if (capacity == 0)
        return {};
    if (text.size() > capacity - 1)
        text.resize(capacity - 1);
    return text;
}

} // namespace PixmoorReader
