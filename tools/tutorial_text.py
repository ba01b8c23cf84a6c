"""What Velka says in the tutorial, one row per step of its script.

gen_content.py writes these rows to assets/data/tutorial_lines.tsv (columns
No, Japanese, English, ChineseSimplified), which the game builds in and reads
as its table "TableMes". Row n is the line of step n. A step that waits for
the player (the player presses a button, collects orbs, taps the character)
has an empty row: the box is hidden or empty while it waits. Row 62 is empty
too: it is the moment the character appears on the play screen.

Six rows are fixed wording that the game has always used (QUOTED); the rest
are ours. Lines carry no line breaks: the message box breaks them by each
language's rules. Japanese lines end without a full stop, as spoken lines in
a box do.
"""

# Steps that wait for an action: their rows are empty in every language.
MARKER_ROWS = (8, 19, 26, 30, 34, 38, 42, 44, 47, 54, 55, 60, 61, 65)
# The step that puts the main character on the play screen says nothing.
SILENT_ROWS = (62,)

E = ("", "", "")

# (Japanese, English, simplified Chinese) for rows 0 to 75.
LINES = [
    # 0-7: the play screen, before the first facility
    ("ようこそ、オーブ神社へ！わたしはここの見習い巫女、ベルカよ",
     "Welcome to Orb Shrine! I'm Velka, the apprentice maiden here.",
     "欢迎来到宝珠神社！我是这里的见习巫女贝尔卡。"),
    ("あなたには、この神社をもっと立派にするお手伝いをしてほしいの",
     "I'd like you to help me make this shrine grander.",
     "希望你能帮我把这座神社建设得更加气派。"),
    ("やり方はわたしが教えるから、安心してね",
     "Don't worry, I'll show you how it's done.",
     "别担心，我来教你该怎么做。"),
    ("神社には、灯篭やさい銭箱みたいな施設がいくつもあるの",
     "The shrine has all kinds of facilities, like the Lantern and the Offering box.",
     "神社里有灯笼等各种各样的设施。"),
    ("施設をレベルアップすると、境内に陰陽玉が出てくるようになるわ",
     "Level up a facility and Yin Yang balls start to appear in the shrine grounds.",
     "升级设施后，神社境内就会出现阴阳球。"),
    ("その陰陽玉を集めると、ポイントがもらえるの",
     "Collect those Yin Yang balls to earn points.",
     "收集这些阴阳球，就能获得积分。"),
    ("まず、今ある100ポイントで施設をレベルアップしてみるわよ",
     "First, let's upgrade the facility with the existing 100 points.",
     "首先，让我们用现有的100点升级设施。"),
    ("下にある「施設」ボタンを押してみて",
     "Tap the “Shrine” button at the bottom.",
     "点一下下方的“设施”按钮吧。"),
    E,
    # 9-19: the facility screen
    ("まずは一番基本の施設、「灯篭」をレベルアップしましょう",
     "Let's start with the most basic facility: the Lantern.",
     "首先，我们来升级最基础的设施——“灯笼”。"),
    ("灯篭のレベルアップボタンを押してみて",
     "Tap the Lantern's level-up button.",
     "点一下灯笼的升级按钮。"),
    ("これで灯篭がレベル1になって、青い陰陽玉が出てくるようになったわ",
     "The Lantern is level 1 now, so blue Yin Yang balls will appear.",
     "这样灯笼就升到1级了，蓝色的阴阳球会开始出现。"),
    ("ここには、この施設で増える陰陽玉の色とポイントが出ているの",
     "This shows the colour of Yin Yang ball this facility brings and the points it adds.",
     "这里显示的是这个设施带来的阴阳球颜色和增加的积分。"),
    ("施設のレベルが上がるほど、陰陽玉1個のポイントも増えていくわ",
     "The higher a facility's level, the more points each Yin Yang ball is worth.",
     "设施等级越高，每个阴阳球的积分就越多。"),
    ("陰陽玉は青・緑・紫・赤・銀・金の６種類があって",
     "There are 6 types of Yin Yang balls: blue, green, purple, red, silver, and gold.",
     "阴阳球有6种类型：蓝色，绿色，紫色，红色，银色和金色。"),
    ("青はすぐに出てくるけど、ポイントは少なめ",
     "Blue ones come quickly but aren't worth much,",
     "蓝色的出现得很快，但积分较少；"),
    ("金はなかなか出てこないけど、そのぶんポイントがとても多いの",
     "while gold ones take a very long time but are worth a lot.",
     "金色的很久才出现一次，但积分非常多。"),
    ("この欄を見れば、色ごとの最大数、1個のポイント、出てくるまでの時間がわかるわ",
     "This panel shows, for each colour, how many can wait at most, the points per ball and how long each takes to appear.",
     "这一栏显示每种颜色的最大数量、每个的积分以及出现所需的时间。"),
    ("それじゃあ、神社に戻りましょう",
     "Now, let's head back to the shrine.",
     "那么，我们回神社吧。"),
    E,
    # 20-30: the play screen, collecting
    ("ここには、次の陰陽玉が出るまでの時間が出るの。練習のあいだは止まっているけどね",
     "This shows the time until the next Yin Yang ball. It stands still while we practise.",
     "这里显示距离下一个阴阳球出现的时间。练习期间它是停止的。"),
    ("「空き」の数字は、その色の陰陽玉があと何個出てこられるかを表しているわ",
     "The “Room” number tells how many more balls of that colour can still appear.",
     "“空位”的数字表示这种颜色的阴阳球还能再出现几个。"),
    ("それじゃあ練習よ。青い陰陽玉に触って集めてみて",
     "Time to practise: touch the blue Yin Yang balls to collect them.",
     "来练习一下吧：触碰蓝色的阴阳球来收集它们。"),
    ("本当は青い陰陽玉は3秒に1個出てくるんだけど",
     "Actually, one blue Yin Yang ball comes out every 3 seconds,",
     "实际上，每3秒就会有一个蓝色的阴阳球出来，"),
    ("今回は練習だから、一度に10個出してあげる",
     "but since this is practice, I'll bring out ten at once.",
     "不过这次是练习，我一下子放出10个。"),
    ("さあ、全部集めてみて！",
     "Go on, collect them all!",
     "来，把它们全部收集起来吧！"),
    E,
    ("よくできました！",
     "Well done!",
     "做得好！"),
    ("次は、集めたポイントでガチャを回してみましょう",
     "Next, let's spin the gacha with the points you collected.",
     "接下来，用收集到的积分来抽扭蛋吧。"),
    ("下にある「ガチャ」ボタンを押してみて",
     "Tap the “Gacha” button at the bottom.",
     "点一下下方的“扭蛋”按钮吧。"),
    E,
    # 31-42: the gacha
    ("ここでは、チケットを使ってガチャを回せるの",
     "Here you spin the gacha with tickets.",
     "在这里可以用门票抽扭蛋。"),
    ("キャラを集めてレベルを上げると、陰陽玉の最大数が増えたり、出てくるまでの時間が短くなったりするわ",
     "Collecting characters and raising their levels lets more Yin Yang balls wait and makes them appear sooner.",
     "收集角色并提升等级，可以增加阴阳球的最大数量，缩短出现所需的时间。"),
    ("まずはポイントでチケットを買ってみて",
     "First, buy a ticket with your points.",
     "先用积分买一张门票吧。"),
    E,
    ("チケットは最初は100ポイントで買えるけど、買うごとにどんどん値段が上がっていくの",
     "You can buy a ticket for 100 points at first, but the price goes up steadily with each purchase.",
     "您一开始可以购买100点的门票，但是每次购买价格都会稳定上涨。"),
    ("でも、安心して。日付が変わると値段はまた元に戻るから、毎日買いに来てみてね",
     "But rest assured. If the date changes, the price will return to the original price, "
     "so please come and buy it every day.",
     "但是请放心。如果日期更改，价格将恢复为原始价格，因此请每天购买。"),
    ("それじゃあ、そのチケットでガチャを回してみて",
     "Now use that ticket to spin the gacha.",
     "那么，用这张门票抽一次扭蛋吧。"),
    E,
    ("あら、わたしが出てきたわ。やっぱりヒロインだからかしら",
     "Oh, it's me! I suppose that's what being the heroine does.",
     "哎呀，抽到的是我呢。大概因为我是女主角吧。"),
    ("キャラが1人でもいれば、メインキャラに設定できるの",
     "Once you have a character, you can make them your main character.",
     "只要有一个角色，就可以把它设为主角。"),
    ("いったん神社に戻りましょう",
     "Let's go back to the shrine for now.",
     "我们先回神社吧。"),
    E,
    # 43-44: the play screen
    ("下にある「キャラ」ボタンを押してみて",
     "Tap the “Chars” button at the bottom.",
     "点一下下方的“角色”按钮吧。"),
    E,
    # 45-47: the character list
    ("ここには、ガチャで手に入れたキャラが並ぶの",
     "The characters you get from the gacha are listed here.",
     "从扭蛋获得的角色会排列在这里。"),
    ("今はわたししかいないから、わたしを押してみて",
     "I'm the only one so far, so tap me.",
     "现在只有我一个，点一下我吧。"),
    E,
    # 48-60: the character's detail
    ("ここにあるように、キャラのレベルが上がると陰陽玉の最大数が増えたり、出てくるまでの時間が短くなったりするの",
     "As listed here, a character's levels can let more Yin Yang balls wait or make them appear sooner.",
     "如这里所示，角色等级提升后，阴阳球的最大数量会增加，出现所需的时间也会缩短。"),
    ("キャラの横にある愛情メーターは、タップするたびに上がっていくわ",
     "The affection meter beside the character rises each time you tap them.",
     "角色旁边的情意表会随着每次点击而上升。"),
    ("くわしいことは、またあとで説明するわね",
     "I'll tell you more about that later.",
     "详细内容之后再说明。"),
    ("それじゃあ、メインキャラを設定してみましょう",
     "Now, let's set your main character.",
     "那么，来设置主角吧。"),
    ("メインキャラはいつも神社にいて、タップするとポイントがもらえるし、愛情メーターも上がるの",
     "Your main character always stands in the shrine. Tap them for points, and their affection meter rises too.",
     "主角会一直待在神社里，点击就能获得积分，情意表也会上升。"),
    ("それに、メインキャラはガチャで少しだけ出やすくなるのよ",
     "The main character also comes up a little more often in the gacha.",
     "而且，主角在扭蛋中会稍微更容易抽到。"),
    E,
    E,
    ("これで、わたしがメインキャラになったわ",
     "There, now I'm your main character.",
     "这样，我就成为你的主角了。"),
    ("ガチャで出たほかのキャラを、代わりにメインキャラにすることもできるわ",
     "You can make another character from the gacha your main character instead.",
     "也可以把扭蛋抽到的其他角色设为主角。"),
    ("でも、ずっとわたしのままで、愛情メーターを上げ続けてくれてもいいのよ",
     "But you're welcome to keep me and raise my affection forever.",
     "不过，一直选我、不停地提升我的情意也可以哦。"),
    ("さあ、神社に戻りましょう",
     "Well then, back to the shrine.",
     "好了，回神社吧。"),
    E,
    # 61: the character list
    E,
    # 62-75: the play screen, the main character
    E,
    ("ほら、わたしが神社に出てきたでしょ",
     "See? Now I'm standing in the shrine.",
     "你看，我出现在神社里了吧。"),
    ("わたしをタップするとポイントがもらえるの。やってみて",
     "Tap me and you'll get points. Give it a try.",
     "点击我就能获得积分。试试看吧。"),
    E,
    ("そうそう、その調子…",
     "Yes, just like that...",
     "对对，就是这样……"),
    ("…って、いつまでタップしてるのよ！",
     "...Hey, that's enough tapping!",
     "……喂，别再点啦！"),
    ("タップでもらえるポイントは、キャラのレベルが上がるほど増えるわ",
     "The points from a tap grow with the character's level.",
     "点击获得的积分会随着角色等级提升而增加。"),
    ("それと、タップするたびに愛情メーターも上がっていくけど",
     "Each tap raises the affection meter as well,",
     "每次点击，情意表也会随之上升，"),
    ("すごくゆっくりだから、気長に遊んでね",
     "but only very slowly, so be patient with it.",
     "不过上升得非常慢，请耐心地玩下去吧。"),
    ("愛情メーターが上がると、タップしたときにもらえるポイントが倍になることがあるかもね",
     "If the affection meter goes up, you may get double the points you get when you tap.",
     "如果情意表升高，则点击时可能会获得两倍的积分。"),
    ("説明はこれでおしまい",
     "And that's the end of my explanation.",
     "说明就到这里。"),
    ("これで神社は大繁盛、お賽銭もがっぽがっぽ…",
     "Now the shrine will prosper and the offerings will come pouring in...",
     "这下神社就会兴旺发达，香火钱也会滚滚而来……"),
    ("…じゃなくて！神社を立派にして、巫女のおつとめを果たすためよ！",
     "...No, wait! It's all to make the shrine grander and do my duty as its maiden!",
     "……不对不对！是为了让神社更加气派，尽到巫女的职责！"),
    ("それじゃあ、あとはよろしくね！",
     "So, I'm leaving the rest to you!",
     "那么，接下来就交给你啦！"),
]

# Rows whose wording is fixed, in all three languages.
QUOTED = {
    6: ("まず、今ある100ポイントで施設をレベルアップしてみるわよ",
        "First, let's upgrade the facility with the existing 100 points.",
        "首先，让我们用现有的100点升级设施。"),
    14: ("陰陽玉は青・緑・紫・赤・銀・金の６種類があって",
         "There are 6 types of Yin Yang balls: blue, green, purple, red, silver, and gold.",
         "阴阳球有6种类型：蓝色，绿色，紫色，红色，银色和金色。"),
    23: ("本当は青い陰陽玉は3秒に1個出てくるんだけど",
         "Actually, one blue Yin Yang ball comes out every 3 seconds,",
         "实际上，每3秒就会有一个蓝色的阴阳球出来，"),
    35: ("チケットは最初は100ポイントで買えるけど、買うごとにどんどん値段が上がっていくの",
         "You can buy a ticket for 100 points at first, but the price goes up steadily with each purchase.",
         "您一开始可以购买100点的门票，但是每次购买价格都会稳定上涨。"),
    36: ("でも、安心して。日付が変わると値段はまた元に戻るから、毎日買いに来てみてね",
         "But rest assured. If the date changes, the price will return to the original price, so please come "
         "and buy it every day.",
         "但是请放心。如果日期更改，价格将恢复为原始价格，因此请每天购买。"),
    71: ("愛情メーターが上がると、タップしたときにもらえるポイントが倍になることがあるかもね",
         "If the affection meter goes up, you may get double the points you get when you tap.",
         "如果情意表升高，则点击时可能会获得两倍的积分。"),
}

COLUMNS = ["No", "Japanese", "English", "ChineseSimplified"]


def rows():
    return [[str(n)] + list(line) for n, line in enumerate(LINES)]


def verify():
    """Problems with the lines, as text; empty when they are sound."""
    problems = []
    if len(LINES) != 76:
        problems.append("%d rows, want 76" % len(LINES))
    for n, line in enumerate(LINES):
        if len(line) != 3:
            problems.append("row %d: %d texts, want 3" % (n, len(line)))
            continue
        empty = n in MARKER_ROWS or n in SILENT_ROWS
        for lang, text in zip(("Japanese", "English", "Chinese"), line):
            if empty and text:
                problems.append("row %d: a waiting step, but the %s text is not empty" % (n, lang))
            if not empty and not text.strip():
                problems.append("row %d: the %s text is empty" % (n, lang))
            if any(c in text for c in "\t\r\n"):
                problems.append("row %d: the %s text holds a tab or a line break" % (n, lang))
            if text != text.strip():
                problems.append("row %d: the %s text has spaces at an end" % (n, lang))
    for n, want in QUOTED.items():
        if n < len(LINES) and tuple(LINES[n]) != want:
            problems.append("row %d: the fixed wording was changed" % n)
    return problems
