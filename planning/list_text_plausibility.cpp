#include "planning/list_text_plausibility.h"

#include <algorithm>
#include <vector>

namespace {

// Everyday characters: the most frequent simplified ones, then traditional forms, then Japanese
// kanji (shinjitai) that differ from both, and words common in album, track and chapter titles.
// A wrong reading hits this set by chance only a few times in a hundred characters.
constexpr char16_t frequent_text[] =
    u"的一是不了人我在有他这中大来上国个到说们为子和你地出道也时年得就那要下以生会自着去之过"
    u"家学对可她里后小么心多天而能好都然没日于起还发成事只作当想看文无开手十用主行方又如前所"
    u"本见经头面公同三已老从动两长知民样现分将外但身些与高意进把法此实回二理美点月明其种声全"
    u"工己话儿者向情部正名定女问力机给等几很业最间新什打便位因重被走电四第门相次东政海口使教"
    u"西再平真听世气信北少关并内加化由却代军产入先山五太水万市眼体别处总才场师书比住员九笑性"
    u"通目华报立马命张活难神数件安表原车白应路期叫死常提感金何更反合放做系计或司利受光王果亲"
    u"界及今京务制解各任至清物台象记边共风战干接它许八特觉望直服毛林题建南度统色字请交爱让认"
    u"算论百吃义科怎元社术结六功指思非流每青管夫连远资队跟带花快条院变联言权往展该领传近留红"
    u"治决周保达办运武半候七必城父强步完革深区即求品士转量空甚众技轻程告江语英基派满式李息写"
    u"呢识极令黄德收脸钱党倒未持取设始版双历越史商千片容研像找友孩站广改议形委早房音火际则首"
    u"单据导影失拿网香似斯专石若兵弟谁校读志飞观争究包组造落视济喜离虽坐集编宝谈府拉黑且随格"
    u"尽剑讲布杀微怕母调局根曾准团段终乐切级克精哪官示冷域"
    u"曲歌唱章节序幕尾篇演奏夜梦恋雨雪春夏秋冬星云阳晚晨泪忆遇故乡等待岁愿念忘醒睡静舞街河湖"
    u"蓝晴琴鼓笛戏剧频录辑选混纯器伴侣童爸妈兄姐妹男雄番卷期今昨左右旧最月光海"
    u"們這為來個國說時會過對學後裡麼開發長見經頭現動兩從樣點種實話兒問機給幾業間電門東車將與進"
    u"體別處總場師書員報馬張難數應當無愛讓認論義術結條變聯權該領傳團樂調級鄉憶離歲夢淚聽陽雲遠"
    u"還麗風雙歡聲齊龍劇視頻錄輯選現專單純記遙飛燈綠藍顏藝晝鐘寫讀買賣錢鐵銀戰鬥歷劍雜願臺灣廣"
    u"島語華葉鳥魚軍產關係顯響聞驚氣號轉達運邊連週線練網緣續節獨舊紀憶歸罷處曉壓戀滿"
    u"気楽歩駅桜広売円様変図薬県払沢浜転鉄効帰関発単辺仏芸伝悪歳勧覚顔戻込働君僕俺彼私朝昼晩"
    u"曜秒始終";

const std::vector<char16_t>& frequent_chars()
{
    static const std::vector<char16_t> chars = [] {
        std::vector<char16_t> v(std::begin(frequent_text), std::end(frequent_text) - 1);
        std::sort(v.begin(), v.end());
        v.erase(std::unique(v.begin(), v.end()), v.end());
        return v;
    }();
    return chars;
}

bool is_frequent(char16_t c)
{
    const std::vector<char16_t>& chars = frequent_chars();
    return std::binary_search(chars.begin(), chars.end(), c);
}

bool in(char32_t c, char32_t first, char32_t last) { return c >= first && c <= last; }

// The weight of one code point. The weights are coarse on purpose: a right reading gathers
// everyday characters and kana, a wrong one private-use code points, half-width katakana (single
// bytes of Chinese text read as Shift_JIS), rare ideographs and stray symbols.
int weight(char32_t c)
{
    if (c == u'\t' || c == u'\n' || c == u'\r' || in(c, 0x20, 0x7E))
        return 0;
    if (c < 0x20 || in(c, 0x7F, 0x9F) || in(c, 0xE000, 0xF8FF) || c == 0xFFFD || c >= 0xF0000)
        return -6;
    if (in(c, 0xFF61, 0xFF9F))
        return -3;
    if (in(c, 0x3041, 0x309F) || in(c, 0x30A0, 0x30FF))
        return 2;
    if (c <= 0xFFFF && is_frequent(static_cast<char16_t>(c)))
        return 3;
    if (in(c, 0x4E00, 0x9FFF))
        return -1;
    // CJK and full-width punctuation, as every one of the code pages writes it.
    if (in(c, 0x3000, 0x303F) || in(c, 0xFF01, 0xFF60) || c == 0x00B7 || c == 0x2014 || c == 0x2026
        || in(c, 0x2018, 0x201D))
        return 0;
    return -2;
}

}  // namespace

int text_plausibility(QStringView text)
{
    int score = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            score += weight(QChar::surrogateToUcs4(c, text.at(++i)));
        else
            score += weight(c.unicode());
    }
    return score;
}
