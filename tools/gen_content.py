#!/usr/bin/env python3
"""Generates the content tables of Orb Shrine: the roster, its abilities and the tutorial's lines.

Writes assets/data/roster.tsv (keys, names in three languages, picture paths),
assets/data/abilities.tsv (six ability slots per character: threshold level,
orb kind, amount) and assets/data/tutorial_lines.tsv (what the tutorial's
guide says at each step, in three languages; the lines live in
tutorial_text.py). The files are embedded into the game at build time and
re-checked by the data tests and `orbshrine --check-data`.

The ability rows are constructed, not hand-typed: the balance figures that
the game is tuned around (capacity and respawn sums per orb kind, how many
slots of each type, how varied the rows are) are targets below, the
construction hits them from a fixed seed, and everything is verified before a
byte is written. Run it again after changing the roster or a target:

    python3 tools/gen_content.py            # write the files
    python3 tools/gen_content.py --check    # verify the shipped files only
"""

import argparse
import collections
import os
import random
import sys

import tutorial_text

SEED = 20240611
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA_DIR = os.path.join(ROOT, "assets", "data")

# ---------------------------------------------------------------------------
# Roster: key, short/long name in Japanese, English, simplified Chinese.
# Row 0 is the default main character. Keys are upper-case letters only; the
# picture path is derived from the key.
# ---------------------------------------------------------------------------
ROSTER = [
    ("VELKA", "ベルカ", "見習い巫女ベルカ", "Velka", "Velka the Apprentice Maiden", "贝尔卡", "见习巫女贝尔卡"),
    ("KITSUNEBI", "狐火", "夜道を照らす狐火", "Foxfire", "Foxfire of the Night Road", "狐火", "照亮夜路的狐火"),
    ("PONTA", "ぽん太", "化け狸のぽん太", "Ponta", "Ponta the Shapeshifting Tanuki", "碰太", "会变身的狸猫碰太"),
    ("TENGU", "天狗", "鞍馬山の大天狗", "Tengu", "Great Tengu of Mount Kurama", "天狗", "鞍马山大天狗"),
    ("KAPPA", "河童", "川辺の河童", "Kappa", "Riverside Kappa", "河童", "河边的河童"),
    ("AKAONI", "赤鬼", "山に住む赤鬼", "Red Oni", "Red Oni of the Mountain", "赤鬼", "住在山里的赤鬼"),
    ("AOONI", "青鬼", "節分の青鬼", "Blue Oni", "Blue Oni of Setsubun", "青鬼", "节分的青鬼"),
    ("INARI", "稲荷", "稲荷の白狐", "Inari", "White Fox of Inari", "稻荷", "稻荷白狐"),
    ("KANNUSHI", "神主", "社を守る老神主", "Priest", "Old Priest of the Shrine", "神主", "守护神社的老神主"),
    ("MIKOHARU", "春巫女", "桜舞う春の巫女", "Spring Maiden", "Maiden of Falling Blossoms", "春巫女", "樱花飞舞的春巫女"),
    ("MIKONATSU", "夏巫女", "風鈴の夏巫女", "Summer Maiden", "Wind-Chime Summer Maiden", "夏巫女", "风铃夏巫女"),
    ("MIKOAKI", "秋巫女", "紅葉の秋巫女", "Autumn Maiden", "Maple-Leaf Autumn Maiden", "秋巫女", "红叶秋巫女"),
    ("MIKOFUYU", "冬巫女", "雪灯りの冬巫女", "Winter Maiden", "Snowlight Winter Maiden", "冬巫女", "雪光冬巫女"),
    ("ZASHIKI", "座敷童子", "古い屋敷の座敷童子", "House Sprite", "House Sprite of the Old Manor", "座敷童子", "老宅里的座敷童子"),
    ("YUKIONNA", "雪女", "吹雪の夜の雪女", "Snow Woman", "Snow Woman of the Blizzard", "雪女", "暴风雪之夜的雪女"),
    ("NEKOMATA", "猫又", "二尾の猫又", "Nekomata", "Two-Tailed Cat", "猫又", "双尾猫又"),
    ("KARASU", "烏天狗", "烏天狗の若武者", "Crow Tengu", "Young Crow Tengu Warrior", "鸦天狗", "年轻的鸦天狗武士"),
    ("ROKUROKUBI", "ろくろ首", "夜更けのろくろ首", "Long Neck", "Long-Necked Lady of the Late Night", "辘轳首", "深夜的辘轳首"),
    ("KARAKASA", "唐傘お化け", "一本足の唐傘お化け", "Umbrella Ghost", "One-Legged Umbrella Ghost", "伞妖", "独脚伞妖"),
    ("CHOCHIN", "提灯お化け", "祭り提灯のお化け", "Lantern Ghost", "Festival Lantern Ghost", "灯笼妖", "祭典灯笼妖"),
    ("HITOTSUME", "一つ目小僧", "一つ目小僧", "One-Eyed Boy", "One-Eyed Boy", "独眼小僧", "独眼小僧"),
    ("NURIKABE", "ぬりかべ", "夜道のぬりかべ", "Nurikabe", "Wall Spirit of the Night Road", "涂壁", "夜路上的涂壁"),
    ("BAKU", "獏", "悪夢を食べる獏", "Baku", "Baku the Dream Eater", "貘", "吞食噩梦的貘"),
    ("AGYO", "阿形", "狛犬の阿形", "Agyo", "Agyo the Guardian Lion", "阿形", "守护狮阿形"),
    ("UNGYO", "吽形", "狛犬の吽形", "Ungyo", "Ungyo the Guardian Lion", "吽形", "守护狮吽形"),
    ("RAIJIN", "雷神", "太鼓を打つ雷神", "Raijin", "Raijin the Thunder Drummer", "雷神", "击鼓的雷神"),
    ("FUJIN", "風神", "風袋を担ぐ風神", "Fujin", "Fujin with the Bag of Winds", "风神", "背着风袋的风神"),
    ("HINOKAMI", "火の神", "かまどの火の神", "Hearth God", "God of the Kitchen Hearth", "火神", "灶火之神"),
    ("MIZUCHI", "蛟", "池の主の蛟", "Mizuchi", "Mizuchi, Lord of the Pond", "蛟", "池塘之主蛟"),
    ("RYUJIN", "龍神", "海の底の龍神", "Dragon God", "Dragon God of the Deep Sea", "龙神", "深海龙神"),
    ("KODAMA", "木霊", "千年杉の木霊", "Kodama", "Spirit of the Thousand-Year Cedar", "木灵", "千年杉树的木灵"),
    ("YAMABIKO", "山彦", "声を返す山彦", "Yamabiko", "Yamabiko the Mountain Echo", "山彦", "回应呼声的山彦"),
    ("AZUKIARAI", "小豆洗い", "川べりの小豆洗い", "Bean Washer", "Bean Washer by the Stream", "洗豆妖", "溪边的洗豆妖"),
    ("NOPPERA", "のっぺらぼう", "顔のないのっぺらぼう", "Faceless", "The Faceless Ghost", "无脸妖", "没有脸的无脸妖"),
    ("OTAFUKU", "お多福", "福を呼ぶお多福", "Otafuku", "Otafuku the Luck Bringer", "阿多福", "招福的阿多福"),
    ("HYOTTOKO", "ひょっとこ", "祭り囃子のひょっとこ", "Hyottoko", "Hyottoko of the Festival Band", "火男", "祭典乐队的火男"),
    ("TAIKO", "太鼓打ち", "祭り太鼓の打ち手", "Drummer", "Festival Drummer", "鼓手", "祭典鼓手"),
    ("FUEFUKI", "笛吹き", "神楽の笛吹き", "Flutist", "Kagura Flutist", "笛手", "神乐笛手"),
    ("KAGURA", "神楽舞", "神楽を舞う巫女", "Kagura Dancer", "Maiden of the Sacred Dance", "神乐舞者", "跳神乐的巫女"),
    ("OMIKUJIKO", "おみくじ娘", "大吉を引くおみくじ娘", "Fortune Girl", "Girl Who Draws Great Luck", "签运少女", "抽中大吉的签运少女"),
    ("EMA", "絵馬", "願いをかなえる絵馬", "Ema", "Spirit of the Wishing Plaque", "绘马", "实现愿望的绘马之灵"),
    ("SHIKIGAMI", "式神", "紙から生まれた式神", "Shikigami", "Shikigami Born of Paper", "式神", "纸中诞生的式神"),
    ("ONMYOJI", "陰陽師", "若き陰陽師", "Onmyoji", "Young Onmyoji", "阴阳师", "年轻的阴阳师"),
    ("YAMABUSHI", "山伏", "修験の山伏", "Yamabushi", "Mountain Ascetic", "山伏", "修验道的山伏"),
    ("SHISHIMAI", "獅子舞", "正月の獅子舞", "Lion Dancer", "New Year Lion Dancer", "舞狮", "新年舞狮"),
    ("TSUKIUSAGI", "月うさぎ", "十五夜の月うさぎ", "Moon Rabbit", "Moon Rabbit of the Harvest Moon", "玉兔", "中秋月夜的玉兔"),
    ("ORIHIME", "織姫", "七夕の織姫", "Orihime", "Orihime of the Star Festival", "织女", "七夕织女"),
    ("HIKOBOSHI", "彦星", "天の川の彦星", "Hikoboshi", "Hikoboshi of the Milky Way", "牛郎", "银河边的牛郎"),
    ("HOTARU", "蛍", "夏の夜の蛍の精", "Firefly", "Firefly Spirit of Summer Nights", "萤火虫", "夏夜萤火虫之灵"),
    ("SAKURA", "桜の精", "千本桜の精", "Cherry Spirit", "Spirit of a Thousand Cherry Trees", "樱花精", "千本樱之精"),
    ("MOMIJI", "紅葉", "紅葉狩りの鬼女", "Momiji", "Momiji the Maple Demoness", "红叶", "赏枫山中的鬼女红叶"),
    ("TSURARA", "つらら", "軒下のつらら娘", "Icicle", "Icicle Girl under the Eaves", "冰柱", "屋檐下的冰柱少女"),
    ("HARUKAZE", "春風", "春一番の風の子", "Spring Breeze", "Child of the First Spring Gale", "春风", "春天第一阵风之子"),
    ("SEMI", "蝉しぐれ", "夏山の蝉しぐれ", "Cicada Song", "Cicada Chorus of the Summer Hills", "蝉鸣", "夏日山中的蝉鸣"),
    ("INAHO", "稲穂", "実りの稲穂の神", "Rice Ear", "God of the Ripe Rice Ears", "稻穗", "丰收稻穗之神"),
    ("YUKIDARUMA", "雪だるま", "境内の雪だるま", "Snowman", "Snowman of the Shrine Grounds", "雪人", "神社院内的雪人"),
    ("KOTODAMA", "言霊", "祝詞に宿る言霊", "Word Spirit", "Spirit Dwelling in Prayers", "言灵", "寄宿于祝词的言灵"),
    ("FUKUROU", "ふくろう", "森の物知りふくろう", "Owl", "Wise Owl of the Forest", "猫头鹰", "森林里博学的猫头鹰"),
    ("SHIRAHEBI", "白蛇", "弁天池の白蛇", "White Snake", "White Snake of Benten Pond", "白蛇", "弁天池的白蛇"),
    ("MANEKINEKO", "招き猫", "千客万来の招き猫", "Lucky Cat", "Beckoning Cat of Prosperity", "招财猫", "生意兴隆的招财猫"),
    ("DARUMA", "だるま", "七転び八起きのだるま", "Daruma", "Daruma Who Always Gets Up", "达摩", "百折不挠的达摩"),
    ("HANNYA", "般若", "能舞台の般若", "Hannya", "Hannya of the Noh Stage", "般若", "能剧舞台上的般若"),
    ("JIZO", "お地蔵さま", "六地蔵の末っ子", "Jizo", "Youngest of the Six Jizo", "地藏", "六地藏中最小的一位"),
    ("ENMA", "閻魔", "冥府の閻魔大王", "Enma", "Enma, King of the Underworld", "阎魔", "冥府的阎魔大王"),
    ("AMABIE", "アマビエ", "疫病よけのアマビエ", "Amabie", "Amabie the Plague Warder", "阿玛比埃", "驱除疫病的阿玛比埃"),
    ("UMIBOZU", "海坊主", "嵐の海坊主", "Sea Monk", "Sea Monk of the Storm", "海坊主", "暴风雨中的海坊主"),
    ("NINGYO", "人魚", "岩場の人魚", "Mermaid", "Mermaid of the Rocky Shore", "人鱼", "礁石上的人鱼"),
    ("KAMAITACHI", "かまいたち", "つむじ風のかまいたち", "Sickle Weasel", "Whirlwind Sickle Weasel", "镰鼬", "旋风镰鼬"),
    ("INUGAMI", "犬神", "村を守る犬神", "Dog God", "Dog God Guarding the Village", "犬神", "守护村庄的犬神"),
    ("KUDAGITSUNE", "管狐", "竹筒の管狐", "Pipe Fox", "Pipe Fox in a Bamboo Tube", "管狐", "竹筒里的管狐"),
    ("KYUBI", "九尾", "九尾の妖狐", "Nine Tails", "Nine-Tailed Fox", "九尾", "九尾妖狐"),
    ("CHAGAMA", "茶釜狸", "茶釜に化けた狸", "Kettle Tanuki", "Tanuki Disguised as a Tea Kettle", "茶釜狸", "变成茶釜的狸猫"),
    ("MAMEDANUKI", "豆狸", "雨夜の豆狸", "Bean Tanuki", "Little Tanuki of Rainy Nights", "豆狸", "雨夜的小豆狸"),
    ("KINGYO", "金魚すくい", "夜店の金魚すくい", "Goldfish Scooper", "Goldfish Scooper at the Night Stall", "捞金鱼", "夜市里捞金鱼的人"),
    ("WATAAME", "綿あめ屋", "縁日の綿あめ屋", "Candy Floss Seller", "Candy Floss Seller of the Fair", "棉花糖摊主", "庙会的棉花糖摊主"),
    ("OMENYA", "お面屋", "縁日のお面屋", "Mask Seller", "Mask Seller of the Fair", "面具摊主", "庙会的面具摊主"),
    ("HANABISHI", "花火師", "夏祭りの花火師", "Fireworker", "Fireworks Master of the Summer Festival", "烟花师", "夏日祭典的烟花师"),
    ("YATAI", "屋台の親父", "焼きそば屋台の親父", "Stall Keeper", "Fried Noodle Stall Keeper", "摊主大叔", "炒面摊的摊主大叔"),
    ("MIYADAIKU", "宮大工", "腕利きの宮大工", "Shrine Carpenter", "Master Shrine Carpenter", "神社木匠", "技艺高超的神社木匠"),
    ("NEGI", "禰宜", "見習いの禰宜", "Junior Priest", "Novice Junior Priest", "祢宜", "见习祢宜"),
    ("KOZO", "小僧", "お寺の小僧", "Acolyte", "Temple Acolyte", "小和尚", "寺院里的小和尚"),
    ("SHINME", "神馬", "白い神馬", "Sacred Horse", "White Sacred Horse", "神马", "白色神马"),
    ("SHINROKU", "神鹿", "奈良の神鹿", "Sacred Deer", "Sacred Deer of Nara", "神鹿", "奈良神鹿"),
    ("YATAGARASU", "八咫烏", "道を示す八咫烏", "Yatagarasu", "Three-Legged Guiding Crow", "八咫鸦", "指引道路的三足八咫鸦"),
    ("HOUOU", "鳳凰", "屋根の上の鳳凰", "Phoenix", "Phoenix on the Roof", "凤凰", "屋顶上的凤凰"),
    ("KIRIN", "麒麟", "瑞兆の麒麟", "Kirin", "Kirin of Good Omen", "麒麟", "祥瑞麒麟"),
    ("NUE", "鵺", "夜に鳴く鵺", "Nue", "Nue That Cries at Night", "鵺", "夜间啼叫的鵺"),
    ("TSUCHINOKO", "ツチノコ", "幻のツチノコ", "Tsuchinoko", "The Phantom Tsuchinoko", "槌之子", "传说中的槌之子"),
    ("HITODAMA", "人魂", "お盆の夜の人魂", "Wisp", "Wisp of the Bon Night", "人魂", "盂兰盆夜的人魂"),
    ("BONODORI", "盆踊り", "盆踊りの踊り手", "Bon Dancer", "Bon Festival Dancer", "盆舞者", "盂兰盆节的舞者"),
    ("TOSHIGAMI", "年神", "正月の年神さま", "New Year God", "God of the New Year", "年神", "正月的年神"),
    ("HINA", "お雛さま", "雛祭りのお雛さま", "Hina Doll", "Princess Doll of the Doll Festival", "雏人偶", "女儿节的雏人偶"),
    ("KOINOBORI", "鯉のぼり", "端午の鯉のぼり", "Carp Streamer", "Carp Streamer of Boys' Day", "鲤鱼旗", "端午节的鲤鱼旗"),
    ("OKINA", "翁", "神楽面の翁", "Old Man", "Old Man of the Kagura Mask", "翁", "神乐面具之翁"),
    ("KAGUYA", "かぐや", "月へ帰るかぐや姫", "Kaguya", "Princess Kaguya Returning to the Moon", "辉夜", "返回月亮的辉夜姬"),
]

ROSTER_COLUMNS = ["ID", "ShortName", "LongName", "ImgName",
                  "ShortNameEn", "LongNameEn", "ShortNameCs", "LongNameCs"]


def roster_rows():
    rows = []
    for key, ja_s, ja_l, en_s, en_l, cs_s, cs_l in ROSTER:
        rows.append([key, ja_s, ja_l, "Images/sd_" + key.lower(), en_s, en_l, cs_s, cs_l])
    return rows


def verify_roster(rows):
    problems = []
    if len(rows) != 95:
        problems.append("roster has %d rows, want 95" % len(rows))
    if rows and rows[0][0] != "VELKA":
        problems.append("row 0 is %s, want VELKA" % rows[0][0])
    seen = set()
    for i, r in enumerate(rows):
        key = r[0]
        if not key.isascii() or not key.isalpha() or not key.isupper():
            problems.append("row %d: key %r is not upper-case letters" % (i, key))
        if key in seen:
            problems.append("row %d: duplicate key %s" % (i, key))
        seen.add(key)
        if any(c == "" or "\t" in c or "\n" in c for c in r):
            problems.append("row %d: empty cell or cell with a tab/newline" % i)
        if r[3] != "Images/sd_" + key.lower():
            problems.append("row %d: picture path %s" % (i, r[3]))
    return problems


# ---------------------------------------------------------------------------
# Abilities. Each character has six slots: a threshold level, the orb kind it
# affects and an amount (+n: capacity, -s: respawn time shortened by s
# seconds). The targets below are the balance the game is tuned to.
# ---------------------------------------------------------------------------
KINDS = ["BLUE", "GREEN", "PURPLE", "RED", "SILVER", "GOLD"]
B, G, P, R, S, GD = range(6)

THRESHOLD_VALUES = [1, 2, 3, 5, 10, 15, 20, 30, 40, 50, 60, 70, 79, 80, 90, 99, 100]
STARTER_LV = (1, 10, 20, 50, 80, 100)          # also the most common threshold row
STARTER_KINDS = (B, G, P, R, S, GD)
STARTER_AMOUNTS = (1, 1, 1, 1, 1, 1)           # the most common amount row
FIFTH_LV = (1, 10, 20, 40, 60, 80)
FIFTH_KINDS = (R, S, R, S, R, S)
FIFTH_AMOUNTS = (1, -120, 2, -300, 3, -600)

TARGET = {
    "rows": 95,
    "cap_slots": 426,
    "time_slots": 144,
    "cap_sum": [125, 106, 76, 139, 50, 55],
    "time_sum": [-1, -17, -246, -3207, -16200, -30900],
    "distinct_lv_rows": 71,
    "starter_lv_uses": 5,
    "distinct_kind_rows": 85,
    "distinct_amount_rows": 74,
    "ones_amount_uses": 19,
    "cap_only_chars": 38,
    "time_only_chars": 5,
    "mixed_chars": 52,
}
CAP_RANGE = (1, 4)
# Allowed respawn reductions per kind (seconds, as positive numbers), with the
# extremes that must be present; BLUE and GREEN are fixed exactly below.
TIME_RANGE = {B: (1, 1), G: (1, 2), P: (2, 20), R: (3, 240), S: (60, 1800), GD: (300, 1800)}
TIME_VALUES = {
    P: [2, 3, 4, 5, 6, 8, 10, 12, 15, 20],
    R: [3, 5, 10, 15, 20, 30, 45, 60, 90, 120, 180, 240],
    S: [60, 120, 180, 240, 300, 360, 480, 600, 900, 1200, 1800],
    GD: [300, 600, 900, 1200, 1500, 1800],
}
BLUE_TIME_SLOTS = 1
GREEN_TIME = {1: 15, 2: 1}
# How the slots split over the kinds (the sums above follow from amounts).
CAP_SLOTS_BY_KIND = [100, 85, 60, 105, 36, 40]
TIME_SLOTS_BY_KIND = [1, 16, 32, 40, 25, 30]


class Row:
    def __init__(self):
        self.lv = [0] * 6
        self.kind = [0] * 6
        self.amt = [0] * 6


def build_abilities(n_rows, seed):
    rng = random.Random(seed)
    rows = [Row() for _ in range(n_rows)]

    # Row classes: U = six times +1, C = other capacity-only, T = time-only,
    # M = mixed. Row 0 and row 4 are fixed designs.
    others = [i for i in range(1, n_rows) if i != 4]
    rng.shuffle(others)
    n_u = TARGET["ones_amount_uses"] - 1
    n_c = TARGET["cap_only_chars"] - TARGET["ones_amount_uses"]
    n_t = TARGET["time_only_chars"]
    U = [0] + others[:n_u]
    C = others[n_u:n_u + n_c]
    T = others[n_u + n_c:n_u + n_c + n_t]
    M = [4] + others[n_u + n_c + n_t:]
    assert len(M) == TARGET["mixed_chars"]

    # Slot types ("c" capacity, "t" time).
    types = {}
    for i in U + C:
        types[i] = ["c"] * 6
    for i in T:
        types[i] = ["t"] * 6
    types[4] = ["c", "t", "c", "t", "c", "t"]
    free_m = M[1:]
    time_left = TARGET["time_slots"] - 6 * len(T) - 3
    counts = [rng.choice([1, 2, 2, 2, 3, 3]) for _ in free_m]
    while sum(counts) != time_left:
        j = rng.randrange(len(counts))
        if sum(counts) < time_left and counts[j] < 5:
            counts[j] += 1
        elif sum(counts) > time_left and counts[j] > 1:
            counts[j] -= 1
    for i, n in zip(free_m, counts):
        pos = set(rng.sample(range(6), n))
        types[i] = ["t" if s in pos else "c" for s in range(6)]

    # Kinds. Five characters share the starter's kind row, six more pairs of
    # six-times-+1 characters share a row each, every other row is unique.
    cap_pool = collections.Counter(dict(enumerate(CAP_SLOTS_BY_KIND)))
    time_pool = collections.Counter(dict(enumerate(TIME_SLOTS_BY_KIND)))
    clones = U[1:5]
    for i in [0] + clones:
        rows[i].kind = list(STARTER_KINDS)
        for k in STARTER_KINDS:
            cap_pool[k] -= 1
    rows[4].kind = list(FIFTH_KINDS)
    for k, t in zip(FIFTH_KINDS, types[4]):
        (cap_pool if t == "c" else time_pool)[k] -= 1
    pairs = [(U[5 + 2 * j], U[6 + 2 * j]) for j in range(6)]
    used_tuples = {STARTER_KINDS, FIFTH_KINDS}
    for a, b in pairs:
        while True:
            kinds = tuple(rng.choice([k for k in range(6) if cap_pool[k] >= 2]) for _ in range(6))
            if kinds not in used_tuples and len(set(kinds)) >= 3:
                break
        used_tuples.add(kinds)
        for i in (a, b):
            rows[i].kind = list(kinds)
            for k in kinds:
                cap_pool[k] -= 1
    fixed_kind_rows = set([0, 4] + clones + [i for p in pairs for i in p])
    free_rows = [i for i in range(n_rows) if i not in fixed_kind_rows]
    cap_slots = [(i, s) for i in free_rows for s in range(6) if types[i][s] == "c"]
    time_slots = [(i, s) for i in free_rows for s in range(6) if types[i][s] == "t"]
    cap_list = [k for k in range(6) for _ in range(cap_pool[k])]
    time_list = [k for k in range(6) for _ in range(time_pool[k])]
    assert len(cap_list) == len(cap_slots) and len(time_list) == len(time_slots)
    rng.shuffle(cap_list)
    rng.shuffle(time_list)
    for (i, s), k in zip(cap_slots, cap_list):
        rows[i].kind[s] = k
    for (i, s), k in zip(time_slots, time_list):
        rows[i].kind[s] = k
    # Make the free rows unique by swapping kinds between slots of one type;
    # swaps keep the per-kind slot counts.
    for _ in range(100000):
        seen = set(used_tuples)
        dup = None
        for i in free_rows:
            t = tuple(rows[i].kind)
            if t in seen:
                dup = i
                break
            seen.add(t)
        if dup is None:
            break
        s = rng.randrange(6)
        pool = cap_slots if types[dup][s] == "c" else time_slots
        j, s2 = rng.choice(pool)
        rows[dup].kind[s], rows[j].kind[s2] = rows[j].kind[s2], rows[dup].kind[s]
    else:
        raise SystemExit("could not make the kind rows unique")

    # Capacity amounts. U rows stay +1; three pairs of C rows share a fixed
    # amount row; the rest absorb what the per-kind sums need.
    for i in range(n_rows):
        rows[i].amt = [1 if types[i][s] == "c" else 0 for s in range(6)]
    rows[4].amt = list(FIFTH_AMOUNTS)
    dup_pairs = [(C[2 * j], C[2 * j + 1]) for j in range(3)]
    used_amounts = set()
    for a, b in dup_pairs:
        while True:
            amt = [1] * 6
            for s in rng.sample(range(6), rng.choice([1, 2])):
                amt[s] = rng.choice([2, 2, 3])
            if tuple(amt) not in used_amounts:
                break
        used_amounts.add(tuple(amt))
        rows[a].amt = list(amt)
        rows[b].amt = list(amt)
    fixed_amt_rows = set(U + [4] + [i for p in dup_pairs for i in p])
    adjustable = [(i, s) for i in range(n_rows) if i not in fixed_amt_rows
                  for s in range(6) if types[i][s] == "c"]

    def cap_sums():
        out = [0] * 6
        for r in rows:
            for s in range(6):
                if r.amt[s] > 0:
                    out[r.kind[s]] += r.amt[s]
        return out

    budget = [TARGET["cap_sum"][k] - v for k, v in enumerate(cap_sums())]
    assert min(budget) >= 0, budget
    # One +4 on the kind with the largest budget, so the top of the range is used.
    top_kind = max(range(6), key=lambda k: budget[k])
    four = rng.choice([(i, s) for i, s in adjustable if rows[i].kind[s] == top_kind])
    rows[four[0]].amt[four[1]] = 4
    budget[top_kind] -= 3
    protected = {four}
    # Every free capacity-only row needs at least one amount above +1.
    for i in C:
        if i in fixed_amt_rows or any(rows[i].amt[s] > 1 for s in range(6)):
            continue
        choices = [s for s in range(6) if budget[rows[i].kind[s]] > 0]
        s = rng.choice(choices)
        rows[i].amt[s] += 1
        budget[rows[i].kind[s]] -= 1
    for k in range(6):
        slots = [(i, s) for i, s in adjustable if rows[i].kind[s] == k and (i, s) not in protected]
        while budget[k] > 0:
            i, s = rng.choice(slots)
            if rows[i].amt[s] < CAP_RANGE[1]:
                rows[i].amt[s] += 1
                budget[k] -= 1

    # Time amounts per kind.
    by_kind = collections.defaultdict(list)
    for i in range(n_rows):
        if i == 4:
            continue
        for s in range(6):
            if types[i][s] == "t":
                by_kind[rows[i].kind[s]].append((i, s))
    for i, s in by_kind[B]:
        rows[i].amt[s] = -1
    green = by_kind[G]
    twos = set(rng.sample(range(len(green)), GREEN_TIME[2]))
    for n, (i, s) in enumerate(green):
        rows[i].amt[s] = -2 if n in twos else -1
    for k in (P, R, S, GD):
        slots = by_kind[k]
        fixed = sum(-a for kk, a in zip(FIFTH_KINDS, FIFTH_AMOUNTS) if kk == k and a < 0)
        target = -TARGET["time_sum"][k] - fixed
        vals = TIME_VALUES[k]
        lo, hi = TIME_RANGE[k]
        cur = [rng.choice(vals) for _ in slots]
        cur[0], cur[1] = lo, hi
        for _ in range(1000000):
            diff = sum(cur) - target
            if diff == 0:
                break
            j = rng.randrange(2, len(cur))
            v = rng.choice(vals)
            # An occasional uphill step gets the walk out of parity traps
            # (a sum that no single exchange of values can close).
            if abs(diff - cur[j] + v) <= abs(diff) or rng.random() < 0.02:
                cur[j] = v
        else:
            raise SystemExit("could not reach the time sum of %s" % KINDS[k])
        order = list(range(len(slots)))
        rng.shuffle(order)
        for (i, s), j in zip(slots, order):
            rows[i].amt[s] = -cur[j]

    # Amount rows: only the planned pairs (and the +1 rows) may repeat. Break
    # any other repeat by moving one capacity point between two slots of the
    # same kind, which keeps the sums.
    def first_repeat():
        seen = {tuple(STARTER_AMOUNTS): 0}
        for a, b in dup_pairs:
            seen[tuple(rows[a].amt)] = a
        planned = set(fixed_amt_rows)
        for i in range(n_rows):
            if i in planned:
                continue
            t = tuple(rows[i].amt)
            if t in seen:
                return i
            seen[t] = i
        return None

    for _ in range(100000):
        i = first_repeat()
        if i is None:
            break
        mine = [(i, s) for s in range(6) if (i, s) in adjustable and (i, s) not in protected]
        i_s = rng.choice(mine)
        k = rows[i].kind[i_s[1]]
        partners = [(j, s) for j, s in adjustable if j != i and rows[j].kind[s] == k and (j, s) not in protected]
        j_s = rng.choice(partners)
        src, dst = (i_s, j_s) if rows[i].amt[i_s[1]] > 1 else (j_s, i_s)
        if rows[src[0]].amt[src[1]] > 1 and rows[dst[0]].amt[dst[1]] < CAP_RANGE[1]:
            if src[0] in C and sum(rows[src[0]].amt) - 1 == 6:
                continue  # would turn a capacity-only row into six times +1
            rows[src[0]].amt[src[1]] -= 1
            rows[dst[0]].amt[dst[1]] += 1
    else:
        raise SystemExit("could not make the amount rows distinct")

    # Thresholds: the starter row five times, the fifth row's own, and 69
    # more, of which 20 serve two characters.
    rows[0].lv = list(STARTER_LV)
    rows[4].lv = list(FIFTH_LV)
    rest = [i for i in range(1, n_rows) if i != 4]
    rng.shuffle(rest)
    starters = rest[:TARGET["starter_lv_uses"] - 1]
    rest = rest[TARGET["starter_lv_uses"] - 1:]
    for i in starters:
        rows[i].lv = list(STARTER_LV)
    n_patterns = TARGET["distinct_lv_rows"] - 2
    n_doubles = len(rest) - n_patterns
    while True:
        patterns = []
        seen = {STARTER_LV, FIFTH_LV}
        while len(patterns) < n_patterns:
            first = rng.choice([1, 1, 1, 1, 2, 3, 5, 10])
            later = [v for v in THRESHOLD_VALUES if v > first]
            p = tuple([first] + sorted(rng.sample(later, 5)))
            if p not in seen:
                seen.add(p)
                patterns.append(p)
        used = set(v for p in seen for v in p)
        if used == set(THRESHOLD_VALUES):
            break
    doubles = set(rng.sample(range(n_patterns), n_doubles))
    lv_list = []
    for n, p in enumerate(patterns):
        lv_list += [p] * (2 if n in doubles else 1)
    rng.shuffle(lv_list)
    for i, p in zip(rest, lv_list):
        rows[i].lv = list(p)
    return rows


def verify_abilities(rows):
    """Every figure the game is tuned around; returns a list of problems."""
    problems = []
    want = TARGET

    def expect(name, got, exp):
        if got != exp:
            problems.append("%s: got %s, want %s" % (name, got, exp))

    expect("rows", len(rows), want["rows"])
    for n, r in enumerate(rows):
        if any(v not in THRESHOLD_VALUES for v in r.lv):
            problems.append("row %d: threshold outside the used set" % n)
        if any(b <= a for a, b in zip(r.lv, r.lv[1:])):
            problems.append("row %d: thresholds not strictly increasing" % n)
        for k, a in zip(r.kind, r.amt):
            if a > 0 and not CAP_RANGE[0] <= a <= CAP_RANGE[1]:
                problems.append("row %d: capacity %d out of range" % (n, a))
            if a < 0 and not TIME_RANGE[k][0] <= -a <= TIME_RANGE[k][1]:
                problems.append("row %d: %s time %d out of range" % (n, KINDS[k], a))
            if a == 0:
                problems.append("row %d: amount 0" % n)
    expect("threshold values used", sorted(set(v for r in rows for v in r.lv)), THRESHOLD_VALUES)
    cap_sum, time_sum = [0] * 6, [0] * 6
    cap_slots = time_slots = 0
    time_vals = collections.defaultdict(collections.Counter)
    for r in rows:
        for k, a in zip(r.kind, r.amt):
            if a > 0:
                cap_sum[k] += a
                cap_slots += 1
            elif a < 0:
                time_sum[k] += a
                time_slots += 1
                time_vals[k][-a] += 1
    expect("capacity slots", cap_slots, want["cap_slots"])
    expect("time slots", time_slots, want["time_slots"])
    expect("capacity sums", cap_sum, want["cap_sum"])
    expect("time sums", time_sum, want["time_sum"])
    expect("capacity amounts used", sorted(set(a for r in rows for a in r.amt if a > 0)), [1, 2, 3, 4])
    expect("BLUE times", dict(time_vals[B]), {1: BLUE_TIME_SLOTS})
    expect("GREEN times", dict(time_vals[G]), GREEN_TIME)
    for k in (P, R, S, GD):
        expect("%s time extremes" % KINDS[k], (min(time_vals[k]), max(time_vals[k])), TIME_RANGE[k])
    lv_rows = collections.Counter(tuple(r.lv) for r in rows)
    kind_rows = collections.Counter(tuple(r.kind) for r in rows)
    amt_rows = collections.Counter(tuple(r.amt) for r in rows)
    expect("distinct threshold rows", len(lv_rows), want["distinct_lv_rows"])
    expect("distinct kind rows", len(kind_rows), want["distinct_kind_rows"])
    expect("distinct amount rows", len(amt_rows), want["distinct_amount_rows"])
    expect("starter threshold row uses", lv_rows[STARTER_LV], want["starter_lv_uses"])
    expect("six-times-+1 uses", amt_rows[STARTER_AMOUNTS], want["ones_amount_uses"])
    if any(c >= want["starter_lv_uses"] for p, c in lv_rows.items() if p != STARTER_LV):
        problems.append("another threshold row is as common as the starter row")
    if any(c >= want["ones_amount_uses"] for p, c in amt_rows.items() if p != STARTER_AMOUNTS):
        problems.append("another amount row is as common as six times +1")
    kinds_of = [(any(a > 0 for a in r.amt), any(a < 0 for a in r.amt)) for r in rows]
    expect("capacity-only characters", kinds_of.count((True, False)), want["cap_only_chars"])
    expect("time-only characters", kinds_of.count((False, True)), want["time_only_chars"])
    expect("mixed characters", kinds_of.count((True, True)), want["mixed_chars"])
    if rows:
        expect("row 0", (tuple(rows[0].lv), tuple(rows[0].kind), tuple(rows[0].amt)),
               (STARTER_LV, STARTER_KINDS, STARTER_AMOUNTS))
    if len(rows) > 4:
        expect("row 4", (tuple(rows[4].lv), tuple(rows[4].kind), tuple(rows[4].amt)),
               (FIFTH_LV, FIFTH_KINDS, FIFTH_AMOUNTS))
    return problems


ABILITY_COLUMNS = (["ID"] + ["Lv%d" % (s + 1) for s in range(6)]
                   + ["Color%d" % (s + 1) for s in range(6)]
                   + ["Count%d" % (s + 1) for s in range(6)])


def ability_table(keys, rows):
    return [[key] + r.lv + [KINDS[k] for k in r.kind] + r.amt for key, r in zip(keys, rows)]


def read_tsv(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    return [line.split("\t") for line in lines]


def parse_abilities(table):
    keys, rows = [], []
    for cells in table[1:]:
        r = Row()
        keys.append(cells[0])
        r.lv = [int(c) for c in cells[1:7]]
        r.kind = [KINDS.index(c) for c in cells[7:13]]
        r.amt = [int(c) for c in cells[13:19]]
        rows.append(r)
    return keys, rows


def write_tsv(path, header, rows):
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write("\t".join(header) + "\n")
        for r in rows:
            f.write("\t".join(str(c) for c in r) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="verify the shipped files, write nothing")
    parser.add_argument("--root", default=ROOT, help="project folder (default: this checkout)")
    args = parser.parse_args()
    global DATA_DIR
    DATA_DIR = os.path.join(args.root, "assets", "data")
    rows = roster_rows()
    problems = verify_roster(rows)
    if problems:
        for p in problems:
            print("roster: " + p, file=sys.stderr)
        return 1
    keys = [r[0] for r in rows]
    if args.check:
        shipped = read_tsv(os.path.join(DATA_DIR, "roster.tsv"))
        if shipped != [ROSTER_COLUMNS] + rows:
            problems.append("roster.tsv differs from the roster in this script")
        table = read_tsv(os.path.join(DATA_DIR, "abilities.tsv"))
        if table[0] != ABILITY_COLUMNS:
            problems.append("abilities.tsv: unexpected header")
        shipped_keys, abilities = parse_abilities(table)
        if shipped_keys != keys:
            problems.append("abilities.tsv: keys differ from the roster")
    else:
        abilities = build_abilities(len(rows), SEED)
    problems += verify_abilities(abilities)
    if problems:
        for p in problems:
            print("abilities: " + p, file=sys.stderr)
        return 1
    problems = tutorial_text.verify()
    if args.check and not problems:
        if read_tsv(os.path.join(DATA_DIR, "tutorial_lines.tsv")) != [tutorial_text.COLUMNS] + tutorial_text.rows():
            problems.append("tutorial_lines.tsv differs from the lines in tutorial_text.py")
    if problems:
        for p in problems:
            print("tutorial lines: " + p, file=sys.stderr)
        return 1
    if not args.check:
        os.makedirs(DATA_DIR, exist_ok=True)
        write_tsv(os.path.join(DATA_DIR, "roster.tsv"), ROSTER_COLUMNS, rows)
        write_tsv(os.path.join(DATA_DIR, "abilities.tsv"), ABILITY_COLUMNS, ability_table(keys, abilities))
        write_tsv(os.path.join(DATA_DIR, "tutorial_lines.tsv"), tutorial_text.COLUMNS, tutorial_text.rows())
    return 0


if __name__ == "__main__":
    sys.exit(main())
