// The print window's page.
document.title = "인쇄";
