// tz_user_manual OUT.pdf: writes the user manual of the installation package,
// "TZ9050LB_使用说明书.pdf" of the folder "file": a title page with the table
// of contents, then the chapters on installing, printing, the status window
// and uninstalling, each from a new page, with a running head and numbered
// pages. Qt lays the text out in a Chinese font and writes the PDF; it runs
// without a display (QT_QPA_PLATFORM=offscreen).
#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextDocument>

#include <cstdio>
#include <vector>

namespace {

// Resolution of the PDF writer, of the printable-rect conversion at 178 and of every Mm() length,
// so all coordinates and the text layout share one pixel unit.
constexpr int kDpi = 300;
// main refuses to run unless this family is installed, so the layout never falls back to another
// font without notice.
const char kFace[] = "WenQuanYi Zen Hei";
const char kTitle[] = "TZ9050LB 使用说明书";
const char kProduct[] = "KESTRO红黑激光打印机";

// Millimetres in device pixels.
int Mm(double mm) { return static_cast<int>(mm * kDpi / 25.4 + 0.5); }

// The chapters, each an HTML fragment that starts with its <h1>.
const char* const kChapters[] = {
    R"(<h1>第1章 安装打印机驱动</h1>
<p>本章说明如何在电脑上安装 KESTRO红黑激光打印机的驱动程序。驱动程序有两种：
<b>本地打印驱动</b>用于通过 USB 线连接的打印机，打印机名称为 TZ9050LB；
<b>网络打印驱动</b>用于接入网络的打印机，打印机名称为 TZ9050LB_NET。两种驱动可以一起安装。</p>
<h2>1.1 安装前的准备</h2>
<ul>
<li>以管理员身份登录 Windows。</li>
<li>安装本地打印驱动：打开打印机电源，用 USB 线把打印机连接到电脑。</li>
<li>安装网络打印驱动：把打印机接入网络，并记下打印机的 IP 地址。</li>
<li>关闭杀毒软件。安装程序开始时会提示“为确保您的打印机可正常安装，请关闭杀毒软件。”</li>
</ul>
<h2>1.2 运行安装程序</h2>
<p>在安装盘（安装包文件夹）中双击 <b>TZ9050LBSetup.exe</b>。安装向导的左侧列出四个步骤，当前步骤以白色显示：</p>
<ol>
<li><b>欢迎</b>：单击“下一步”。向导启动打印服务并检查本机已经安装的驱动：两种驱动都没有安装时，直接进入安装；
两种都已安装时，直接进入卸载；其他情况下请选择“添加”（安装）或“卸载”。</li>
<li><b>选择驱动</b>：勾选“安装本地打印驱动”和（或）“安装网络打印驱动”，单击“下一步”。已经安装的驱动不能再选。
选择本地打印驱动而向导没有找到打印机时，它会更新硬件信息（约 14 秒）；仍未找到时提示
“未找到KESTRO红黑激光打印机！”，请检查打印机电源和 USB 线后再单击“下一步”。</li>
<li><b>安装</b>：向导复制驱动文件并安装打印机，显示正在进行的步骤、复制的文件和进度。此时请不要关闭打印机或拔出 USB 线。
安装结束后显示“本地打印驱动安装成功!”、“网络打印驱动安装成功!”或失败的原因和错误代码；安装失败时，向导已清除安装的痕迹。</li>
<li><b>完成</b>：单击“说 明 书”可打开本说明书。勾选“立即重新启动计算机”后单击“完成”，电脑将重新启动；不需要重新启动时请先取消勾选。</li>
</ol>
<h2>1.3 打印日志保存目录</h2>
<p>每台打印机都会把打印记录（文档名、电脑、用户、时间、页数、份数和打印结果）保存在打印日志数据库中。
安装时向导会打开“设置本地打印日志保存路径”（网络打印驱动为“设置网络打印日志保存路径”）对话框：
单击“浏览”选择一个文件夹，再单击“确定”。数据库 TZ9050LB_PLg.MDB（网络打印驱动为 TZ9050LB_NET_PLg.MDB）
保存在这个文件夹中；文件夹中已有的数据库保留原有的记录。Windows Vista 及以后的系统不能选择系统文件夹（system32）。
在这个对话框中单击“取消”将退出安装程序。</p>
<h2>1.4 网络打印机的地址</h2>
<p>安装网络打印驱动时，向导打开“设置网络打印机”对话框。在“请输入网络打印机IP地址：”下填写打印机 IP 地址的四段数字，
单击“确定”。有一段没有填写时，会提示“IP输入错误，请重新输入！”。驱动程序添加一个以该地址命名的端口（例如 192.168.1.20），
打印机 TZ9050LB_NET 通过这个端口打印。同时安装两种驱动时，本地打印机 TZ9050LB 保持为默认打印机。</p>
<h2>1.5 安装后的内容</h2>
<ul>
<li>打印机 TZ9050LB（网络打印驱动为 TZ9050LB_NET），在“设备和打印机”中可以看到。</li>
<li>程序文件夹 Program Files\KESTRO\TZ9050LB：状态监视程序、打印记录程序、设置文件、水印图片和本说明书。</li>
<li>开始菜单中的“TZ9050LB”程序组，其中有“TZ9050LB状态监视”（或“TZ9050LB_NET状态监视”）和本说明书的快捷方式。</li>
<li>状态监视程序在每次登录 Windows 时自动启动。</li>
</ul>)",
    R"(<h1 style="page-break-before: always">第2章 打印文档</h1>
<p>在应用程序中选择“打印”，在打印对话框中选择打印机 TZ9050LB（或 TZ9050LB_NET），需要时单击“首选项”更改设置，然后开始打印。</p>
<h2>2.1 打印首选项</h2>
<p>在打印对话框中单击“首选项”，或在“设备和打印机”中右击打印机并选择“打印首选项”。“文档选项”中有：</p>
<ul>
<li>纸张尺寸、方向（纵向、横向）、份数和逐份打印；</li>
<li>纸张来源：自动选择、纸盒或手动进纸；</li>
<li>打印质量：600x600 dpi、1200x1200 dpi、1200x600 dpi 或 300x300 dpi；</li>
<li>颜色：单色，或彩色（红黑两色打印）；介质类型：普通纸、厚纸(宽)、厚纸(窄)、透明胶片；</li>
<li>每张页数、页序、墨粉量保存，以及缩放。</li>
</ul>
<p>单击“确定”后，这些设置成为本打印机的默认设置，下次打开时仍然有效。</p>
<h2>2.2 “其他设置”页</h2>
<ul>
<li><b>手动双面打印</b>：打印机先打印纸张的一面；按状态监视窗口的提示把打印好的纸张翻面放好，单击“继续打印”打印另一面。</li>
<li><b>缩放选项</b>：按“缩放比”放大或缩小页面，“页面中位置”选择左上或中间，“输出纸张尺寸”选择打印到的纸张。</li>
<li><b>选择颜色</b>：彩色打印时选择“红黑打印”或“绿黑打印”，文档中的彩色部分以红色或绿色打印，其余以黑色打印。</li>
<li><b>对比度</b>：勾选“调整对比度”后填写对比度值，范围为 0~3，数值越小打印越浅。</li>
<li><b>默认</b>：把本页的设置恢复为默认值。</li>
</ul>
<h2>2.3 水印</h2>
<p>在“其他设置”页中勾选“水印打印”，并选择水印类型：“明水印”在页面上打印可见的文字，“暗水印”打印不易察觉的隐藏水印。
单击“编辑(E)”打开水印对话框，可以设置：</p>
<ul>
<li>内容（水印文字）、字体设置和字体大小；</li>
<li>亮度（数值越小，水印越浅）和字形（下划线、加粗、斜体）；</li>
<li>旋转角度，以及“只在第一页打印水印”。</li>
</ul>
<p>对话框左侧的预览显示水印的样子。“恢复默认值”恢复默认水印“Confidential”。单击“确认”后，驱动程序为 A4、B5 和 16K
纸张在 600 dpi 和 1200 dpi 下各生成一幅水印图片，保存在程序文件夹中，以后的打印作业都使用这些图片。
水印图片无法保存时，驱动程序关闭水印打印并显示提示。</p>)",
    R"(<h1 style="page-break-before: always">第3章 状态监视窗口</h1>
<p>状态监视程序显示打印机的状态、当前作业的设置和耗材的剩余量，打印机出现故障时提醒您处理。</p>
<h2>3.1 通知区域图标</h2>
<p>状态监视程序在登录 Windows 时启动，在任务栏的通知区域显示一个打印机图标，鼠标指向图标时显示“TZ9050LB状态监视”。
右击图标弹出菜单：“打开”显示状态窗口，“退出”结束状态监视程序。也可以从开始菜单的“TZ9050LB”程序组中启动它。</p>
<h2>3.2 窗口中的内容</h2>
<ul>
<li>左上方的图片表示状态的轻重：就绪、警告或错误。</li>
<li>右侧是状态的标题和说明，例如“打印机就绪”，或缺纸、卡纸、盖板打开、墨粉用尽时的处理方法。</li>
<li>“打印机信息”显示当前作业的份数、打印质量、纸张尺寸、纸张来源和纸张类型。</li>
<li>“耗材”显示墨粉和感光鼓的剩余量；单击“订购”打开耗材订购网页。</li>
</ul>
<h2>3.3 窗口中的按钮</h2>
<ul>
<li><b>继续打印</b>：按照说明排除故障（补充纸张、取出卡纸、关好盖板）或把手动双面打印的纸张放好后，单击此按钮继续打印。</li>
<li><b>取消打印</b>：取消正在打印的作业。</li>
<li><b>关闭</b>：隐藏状态窗口；状态监视程序继续在通知区域运行，打印机再次出现故障时窗口会自动弹出。</li>
</ul>)",
    R"(<h1 style="page-break-before: always">第4章 卸载打印机驱动</h1>
<p>不再使用打印机时，可以用安装程序卸载驱动程序。卸载前请等待所有打印作业结束。</p>
<h2>4.1 使用安装向导卸载</h2>
<ol>
<li>双击安装包中的 TZ9050LBSetup.exe，在“欢迎”页单击“下一步”。两种驱动都已安装时，向导直接进入卸载；
否则请在下一页选择“卸载”。</li>
<li>在“选择驱动”页勾选“卸载本地打印驱动”和（或）“卸载网络打印驱动”（没有安装的驱动不能选），单击“下一步”。</li>
<li>向导取消打印机中的作业，删除打印机、驱动程序、语言监视器和网络端口，结束状态监视程序，删除开始菜单中的快捷方式和已安装的文件，
然后显示“本地打印驱动卸载成功!”或“网络打印驱动卸载成功!”。</li>
<li>在“完成”页单击“完成”，需要时重新启动电脑。</li>
</ol>
<h2>4.2 卸载后保留的内容</h2>
<ul>
<li>打印日志数据库保留在安装时选择的文件夹中，其中的记录不会丢失。</li>
<li>只卸载一种驱动时，另一种驱动仍可使用，程序文件夹中的水印图片和本说明书保留；两种驱动都卸载后，这些文件也被删除。</li>
<li>网络打印驱动正被使用时，向导显示“打印机驱动正在使用中，无法彻底删除！”。请关闭正在打印的程序，再运行一次卸载。</li>
</ul>)",
};

// Point sizes are resolved against the paint device set at 184, and the pixel margins are device
// pixels at kDpi, so a 28px gap is under 2.4 mm on paper.
const char kStyle[] =
    "h1 { font-size: 20pt; font-weight: bold; margin-bottom: 14px; }"
    "h2 { font-size: 13pt; font-weight: bold; margin-top: 28px; margin-bottom: 8px; }"
    "p, li { font-size: 10.5pt; line-height: 150%; }"
    "p { margin-bottom: 8px; }";

// The page of the document on which a block begins.
int PageOf(const QTextDocument& doc, const QTextBlock& block, double pageHeight) {
    // With a page size set, QTextDocument stacks its pages vertically at multiples of the page
    // height, so dividing a block's top by that height gives a 0-based page. For example, a top of
    // 7000 px and a height of 2800 px give page 2, which is the third page.
    return static_cast<int>(doc.documentLayout()->blockBoundingRect(block).top() / pageHeight);
}

// Every font of the PDF is built here, both the document default and the painter's, so the whole
// manual uses the one family checked at 167.
QFont Face(double points, bool bold = false) {
    QFont font(kFace);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

}  // namespace

// Exit codes are 2 for wrong usage, 1 for a missing font, a lost chapter title or a failed write,
// and 0 once the PDF is finished.
int main(int argc, char** argv) {
    // The font database and the text layout need a GUI application object, so it is constructed
    // before anything else.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tz_user_manual OUT.pdf\n");
        return 2;
    }
    // The check comes before the writer is constructed and before any layout, so a missing font
    // stops the run before any page is drawn.
    if (!QFontDatabase::families().contains(kFace)) {
        std::fprintf(stderr, "tz_user_manual: the font %s is not installed\n", kFace);
        return 1;
    }

    QPdfWriter pdf(QString::fromLocal8Bit(argv[1]));
    pdf.setResolution(kDpi);
    // QMarginsF takes left, top, right and bottom, so this sets 20 mm at the sides and 18 mm at
    // the top and bottom of A4.
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 18, 20, 18),
                                  QPageLayout::Millimeter));
    pdf.setTitle(QString::fromUtf8(kTitle));
    pdf.setCreator(QString::fromUtf8(kProduct));
    // This is the printable rectangle inside the margins in pixels at kDpi. On A4 that is about
    // 170 × 261 mm, roughly 2008 × 3083 px.
    const QRect paint = pdf.pageLayout().paintRectPixels(kDpi);
    const QRect area(0, 0, paint.width(), paint.height());  // painter coordinates start at the margins
    // Mm(12) = 12·300/25.4 + 0.5 → 142 px, reserved both above the body for the running head and
    // below it for the page number.
    const int band = Mm(12);                                  // running head and page number
    // The body height is both the page height of the layout at 188 and the step of the translation
    // at 252. Both must use the same value, or text drawn on a page would not match the page the
    // layout put it on.
    const QRect body(0, band, area.width(), area.height() - 2 * band);

    QTextDocument doc;
    // Without this the layout would measure fonts for the screen, and its page breaks would not
    // fit the text as it is drawn into the 300-dpi PDF.
    doc.documentLayout()->setPaintDevice(&pdf);
    doc.setDefaultFont(Face(10.5));
    doc.setDefaultStyleSheet(QString::fromUtf8(kStyle));
    // A zero margin makes each layout page exactly the body rectangle, so page k starts at y =
    // k·body.height().
    doc.setDocumentMargin(0);
    doc.setPageSize(body.size());
    QString html;
    // The chapters are joined into one document. The page-break-before on the h1 of chapters 2 to
    // 4 starts each of them on a new layout page.
    for (const char* chapter : kChapters) html += QString::fromUtf8(chapter);
    doc.setHtml(html);
    // This counts the body pages only. The title page is not included, so the footer's "of N" and
    // the contents' page numbers both count from the first chapter page.
    const int pages = doc.pageCount();

    // The chapters' titles and first pages for the contents.
    struct Entry {
        QString title;
        int page;
    };
    std::vector<Entry> contents;
    // Only blocks from an <h1> carry heading level 1. PageOf is 0-based, so adding 1 gives the
    // number printed in the page footer.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        if (b.blockFormat().headingLevel() == 1) contents.push_back({b.text(), PageOf(doc, b, body.height()) + 1});
    // If a chapter's h1 is lost or an extra one appears, the contents would point to wrong pages,
    // so the run fails without drawing anything.
    if (contents.size() != std::size(kChapters)) {
        std::fprintf(stderr, "tz_user_manual: %zu chapter titles laid out, %zu written\n", contents.size(),
                     std::size(kChapters));
        return 1;
    }

    QPainter painter;
    // begin opens the output file, so an unwritable path is reported here.
    if (!painter.begin(&pdf)) {
        std::fprintf(stderr, "tz_user_manual: cannot write %s\n", argv[1]);
        return 1;
    }
    // Title page: product, title, contents.
    painter.setFont(Face(16));
    // Title-page positions are measured in millimetres from the top margin, because painter
    // coordinates start at the paint rectangle.
    painter.drawText(QRect(0, Mm(45), area.width(), Mm(12)), Qt::AlignHCenter, QString::fromUtf8(kProduct));
    painter.setFont(Face(30, true));
    painter.drawText(QRect(0, Mm(60), area.width(), Mm(20)), Qt::AlignHCenter, QString::fromUtf8(kTitle));
    // Mm(0.4) = 4.72 + 0.5 → a 5 px rule under the title.
    painter.setPen(QPen(Qt::black, Mm(0.4)));
    painter.drawLine(Mm(30), Mm(88), area.width() - Mm(30), Mm(88));
    painter.setFont(Face(15, true));
    painter.drawText(QRect(Mm(30), Mm(105), area.width() - Mm(60), Mm(10)), Qt::AlignLeft, QString::fromUtf8("目录"));
    painter.setFont(Face(12));
    // Contents lines start 120 mm down and step 11 mm. The four entries end near 162 mm, far above
    // the footer lines at 30 and 20 mm from the bottom.
    int y = Mm(120);
    for (const Entry& e : contents) {
        const QRect line(Mm(30), y, area.width() - Mm(60), Mm(9));
        painter.drawText(line, Qt::AlignLeft, e.title);
        // The same rectangle is drawn twice, so the title sits at the left and its page number is
        // flush with the right edge of the line.
        painter.drawText(line, Qt::AlignRight, QString::number(e.page));
        y += Mm(11);
    }
    painter.setFont(Face(11));
    painter.drawText(QRect(0, area.height() - Mm(30), area.width(), Mm(8)), Qt::AlignHCenter,
                     QString::fromUtf8("版本 1.4.3.0"));
    painter.drawText(QRect(0, area.height() - Mm(20), area.width(), Mm(8)), Qt::AlignHCenter,
                     QString::fromUtf8("KESTRO 公司"));

    // The chapters, page by page, between the running head and the number.
    for (int page = 0; page < pages; ++page) {
        // The title page is drawn on the writer's first page, so newPage is called before every
        // chapter page, including the first.
        pdf.newPage();
        painter.setPen(QPen(Qt::black, Mm(0.2)));
        painter.setFont(Face(9));
        // The head text is bottom-aligned in a rectangle ending 3 mm above the band edge. The rule
        // at band − Mm(2) lies between that text and the body.
        painter.drawText(QRect(0, 0, area.width(), band - Mm(3)), Qt::AlignLeft | Qt::AlignBottom,
                         QString::fromUtf8(kTitle));
        painter.drawText(QRect(0, 0, area.width(), band - Mm(3)), Qt::AlignRight | Qt::AlignBottom,
                         QString::fromUtf8(kProduct));
        painter.drawLine(0, band - Mm(2), area.width(), band - Mm(2));
        // The footer rectangle starts 3 mm into the bottom band. The page number is page + 1 of
        // pages, counting body pages only.
        painter.drawText(QRect(0, area.height() - band + Mm(3), area.width(), band - Mm(3)),
                         Qt::AlignHCenter | Qt::AlignTop,
                         QString::fromUtf8("第 %1 页  共 %2 页").arg(page + 1).arg(pages));

        // save/restore keeps the clip and translation of the body from affecting the next page's
        // head and footer.
        painter.save();
        painter.setClipRect(body);
        // This shifts the document up by whole pages, so document y = page·body.height() lands at
        // body.top(). For page 2, document y 2H is drawn 142 px below the margin.
        painter.translate(body.left(), body.top() - page * body.height());
        QAbstractTextDocumentLayout::PaintContext context;
        // The paint context's clip is in document coordinates and limits drawing to this page's
        // slice. The clip rectangle at 251, in painter coordinates, keeps any drawing inside the
        // body.
        context.clip = QRectF(0, page * body.height(), body.width(), body.height());
        doc.documentLayout()->draw(&painter, context);
        painter.restore();
    }
    // end finishes and closes the PDF; if this fails, the file may not be complete.
    if (!painter.end()) {
        std::fprintf(stderr, "tz_user_manual: cannot finish %s\n", argv[1]);
        return 1;
    }
    return 0;
}
