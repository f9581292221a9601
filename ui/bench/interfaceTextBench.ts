// A page of plain text: the interface's own Korean words, at the sizes and
// weights the frame and the home page draw, with no script framework and no
// stylesheet. bench/startup-and-memory.sh times it beside the empty page to
// show what drawing this interface's text costs the web view by itself:
// loading the CJK faces and rasterising their glyphs at each size and weight.
const words = [
  "홈", "라이브러리", "학습 기록", "복습", "단어장", "가이드", "세트 만들기", "설정", "최소화", "최대화", "닫기",
  "12월 3일 수요일", "좋은 아침입니다", "좋은 오후입니다", "좋은 저녁입니다", "늦은 시간까지 수고 많으십니다",
  "시험 날짜", "시험 날짜·목표 정하기", "목표 Band", "목표 바꾸기", "정하지 않음", "최근 평균 Band", "최근 7일",
  "오늘 복습할 것", "이번 주 학습 시간", "1시간 0분", "이어서 하기", "아직 푼 시험이 없습니다.", "영역별 연습",
  "오늘", "어제", "일 전", "저장", "취소", "화면", "Reading", "Listening", "Writing", "Speaking",
].join(" · ");

const sizesAndWeights: [number, number][] = [[12, 400], [13, 400], [14, 600], [16, 700], [20, 700], [28, 700]];

export async function run(): Promise<Record<string, number>> {
  const root = document.getElementById("root");
  for (const [size, weight] of sizesAndWeights) {
    const paragraph = document.createElement("p");
    paragraph.style.font = `${weight} ${size}px sans-serif`;
    paragraph.textContent = words;
    root?.append(paragraph);
  }
  return new Promise(() => {});
}
