#include "runtime/qt_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QVariant>

#include <cstring>

namespace rudivi {

namespace {

struct TCorrection {
    const char* source;
    const char* russian;
};

// Standard button texts that qtbase_ru leaves as they are: "OK" stays in
// Latin letters there, a Russian desktop writes it in Cyrillic ones.
constexpr TCorrection kButtonTexts[] = {
    {"OK", "ОК"},
    {"Yes to All", "Да для всех"},
    {"No to All", "Нет для всех"},
    {"Don't Save", "Не сохранять"},
    {"Close without Saving", "Закрыть без сохранения"},
};

// Words of paper names that the catalogue leaves in English; the names of
// paper standards (A4, Letter, Legal, JIS B5) stay as every printer names them.
constexpr TCorrection kPaperWords[] = {
    {"Double Postcard", "Двойная открытка"},
    {"Postcard", "Открытка"},
    {"Envelope", "Конверт"},
    {"Fan-fold", "Фальцованная"},
    {" in)", " дм)"},
};

// The file dialog's "Тип" column: Qt 6 asks these under a context that
// qtbase_ru does not hold yet, so a folder would read "Folder".
constexpr TCorrection kFileTypes[] = {
    {"Folder", "Папка"},       {"File Folder", "Папка с файлами"}, {"Drive", "Диск"},
    {"Shortcut", "Ярлык"},     {"Alias", "Псевдоним"},             {"File", "Файл"},
    {"Unknown", "Неизвестный"},
};

// Asked before the catalogues (the last translator installed is asked first);
// an empty answer passes the question on to them.
class TRussianCorrections : public QTranslator {
public:
    static constexpr char kName[] = "rudiviRussianCorrections";

    TRussianCorrections(const QTranslator* catalogue, QObject* parent) : QTranslator(parent), FCatalogue(catalogue)
    {
        setObjectName(QLatin1String(kName));
    }

    bool isEmpty() const override { return false; }

    QString translate(const char* context, const char* sourceText, const char* disambiguation, int n) const override
    {
        if (!context || !sourceText)
            return {};
        if (std::strcmp(context, "QPlatformTheme") == 0) {
            for (const TCorrection& c : kButtonTexts)
                if (std::strcmp(sourceText, c.source) == 0)
                    return QString::fromUtf8(c.russian);
            return {};
        }
        if (std::strcmp(context, "QPageSize") == 0)
            return PaperName(context, sourceText, disambiguation, n);
        if (std::strcmp(context, "QAbstractFileIconProvider") == 0) {
            for (const TCorrection& c : kFileTypes)
                if (std::strcmp(sourceText, c.source) == 0)
                    return QString::fromUtf8(c.russian);
            return {};
        }
        return {};
    }

private:
    QString PaperName(const char* context, const char* sourceText, const char* disambiguation, int n) const
    {
        QString name = FCatalogue ? FCatalogue->translate(context, sourceText, disambiguation, n) : QString();
        if (name.isEmpty())
            name = QString::fromUtf8(sourceText);
        const QString before = name;
        for (const TCorrection& c : kPaperWords)
            name.replace(QLatin1String(c.source), QString::fromUtf8(c.russian));
        return name == before ? QString() : name;
    }

    const QTranslator* FCatalogue;
};

constexpr char kBaseLoaded[] = "qtbaseLoaded";

// Loads one catalogue into app; nullptr when it is not there.
QTranslator* LoadCatalogue(QCoreApplication& app, const QString& name)
{
    auto* catalogue = new QTranslator(&app);
    if (!catalogue->load(QLocale(QLocale::Russian, QLocale::Russia), name, QStringLiteral("_"),
                         QtTranslationsFolder())) {
        delete catalogue;
        return nullptr;
    }
    QCoreApplication::installTranslator(catalogue);
    return catalogue;
}

} // namespace

QString QtTranslationsFolder() { return QLibraryInfo::path(QLibraryInfo::TranslationsPath); }

bool InstallRussianLanguage(QCoreApplication& app, QString* problem)
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    // Once per application.
    if (const auto* done = app.findChild<QTranslator*>(QLatin1String(TRussianCorrections::kName),
                                                       Qt::FindDirectChildrenOnly))
        return done->property(kBaseLoaded).toBool();
    QTranslator* base = LoadCatalogue(app, QStringLiteral("qtbase"));
    for (const char* module : {"qtmultimedia", "qtserialport"})
        LoadCatalogue(app, QString::fromLatin1(module));
    auto* corrections = new TRussianCorrections(base, &app);
    corrections->setProperty(kBaseLoaded, base != nullptr);
    QCoreApplication::installTranslator(corrections);
    if (!base && problem)
        *problem = QStringLiteral("Перевод Qt не загружен: нет файла ") + QtTranslationsFolder()
                   + QStringLiteral("/qtbase_ru.qm");
    return base != nullptr;
}

} // namespace rudivi
