#pragma once
// Laid-out pages shown one below the other, scaled to the view's width: the
// designer's live preview.
#include "controls/reportlayer/report_pages.h"

#include <QWidget>

namespace rudivi::report::forms {

class TReportPageView : public QWidget {
    Q_OBJECT
public:
    explicit TReportPageView(QWidget* parent = nullptr);
    void SetPages(const TReportPages& pages);
    const TReportPages& Pages() const { return FPages; }
    // The rectangle page `index` fills in the widget.
    QRectF PageRect(int index) const;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TReportPages FPages;
};

} // namespace rudivi::report::forms
